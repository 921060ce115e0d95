// The backend behind the window shell's web-view seam.
#include <algorithm>
#include <memory>
#include <vector>

#include "common/system/windows_text.h"
#include "platform/win32/webview2/runtime_loader.h"
#include "platform/win32/webview2/webview2_host.h"
#include "platform/win32/webview_factory.h"

namespace zorvik {
namespace {

// Web views on WebView2 through the loader built into the executable. Owns every web view it
// made; a web view whose page closed it is dropped at the next creation.
class WebView2Factory final : public WebViewFactory {
 public:
  // The loader must find a usable runtime: without one no web view can be made.
  std::optional<std::string> available_runtime() override {
    if (!loader_)
      loader_ = webview2::open_builtin_loader();
    auto runtime = loader_->available_runtime();
    if (!runtime)
      return std::nullopt;
    return narrow(runtime->version) + " in " + narrow(webview2::runtime_folder(*runtime));
  }

  Expected<WebViewMade> create(HWND host, WebViewRequest request, WebViewEvents events) override {
    std::erase_if(webviews_, [](const auto& webview) { return webview->host_window() == nullptr; });
    if (!loader_)
      loader_ = webview2::open_builtin_loader();
    webview2::WebViewLaunch launch = webview2::launch_for(request);
    launch.on_file_drop = std::move(events.file_drop);
    launch.on_page_loaded = std::move(events.page_loaded);
    launch.on_page_full_screen = std::move(events.page_full_screen);
    auto created =
        webview2::WebView2Host::create(*loader_, host, std::move(request), std::move(launch));
    if (!created)
      return std::move(created).error();
    // None: the window was closed while the web view was being made, which is no error; the
    // shell's own shutdown goes on from there.
    if (!*created)
      return WebViewMade::WindowClosed;
    webviews_.push_back(std::move(*created));
    return WebViewMade::Made;
  }

 private:
  std::unique_ptr<webview2::RuntimeLoader> loader_;
  std::vector<std::unique_ptr<webview2::WebView2Host>> webviews_;
};

}  // namespace

std::unique_ptr<WebViewFactory> create_webview_factory() {
  return std::make_unique<WebView2Factory>();
}

}  // namespace zorvik
