#include "webview_factory.h"
#include "webview_runtime_probe.h"

namespace zorvik {
namespace {

// Built only while no WebView2 binding exists: a found runtime cannot be used yet.
class UnavailableWebViewFactory final : public WebViewFactory {
 public:
  bool runtime_available() override { return find_webview_runtime().has_value(); }
  Expected<void> create(HWND, const WindowSpec&, WebViewSetup, const WebViewEnvironmentOptions&,
                        std::function<void(const FileDropEvent&)>) override {
    return make_error(
        "failed to create webview: no WebView2 binding is built into this executable");
  }
};

}  // namespace

std::unique_ptr<WebViewFactory> create_webview_factory() {
  return std::make_unique<UnavailableWebViewFactory>();
}

}  // namespace zorvik
