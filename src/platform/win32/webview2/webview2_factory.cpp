// The backend behind the window shell's web-view seam.
#include <algorithm>
#include <memory>
#include <vector>

#include "common/system/windows_text.h"
#include "platform/win32/webview2/hresult_text.h"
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
  bool runtime_available() override {
    if (!loader_)
      loader_ = webview2::open_builtin_loader();
    return loader_->available_runtime_version().ok();
  }

  Expected<void> create(HWND host, const WindowSpec& spec, WebViewSetup setup,
                        const WebViewEnvironmentOptions& options,
                        std::function<void(const FileDropEvent&)> on_file_drop) override {
    std::erase_if(webviews_, [](const auto& webview) { return webview->host_window() == nullptr; });
    if (!loader_)
      loader_ = webview2::open_builtin_loader();
    webview2::WebViewLaunch launch;
    launch.on_file_drop = std::move(on_file_drop);
    launch.options.additional_browser_arguments =
        webview2::utf8_to_utf16(options.browser_arguments);
    // A language the system cannot name is left to the runtime.
    if (!options.language.empty())
      launch.options.language = webview2::utf8_to_utf16(options.language);
    launch.options.target_compatible_browser_version =
        webview2::utf8_to_utf16(options.target_compatible_version);
    if (options.browser_folder)
      launch.browser_folder = widen(*options.browser_folder);
    if (options.user_data_folder)
      launch.user_data_folder = widen(*options.user_data_folder);
    auto created =
        webview2::WebView2Host::create(*loader_, host, spec, std::move(setup), std::move(launch));
    if (!created)
      return std::move(created).error();
    // None: the window was closed while the web view was being made, which is no error; the
    // shell's own shutdown goes on from there.
    if (*created)
      webviews_.push_back(std::move(*created));
    return {};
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
