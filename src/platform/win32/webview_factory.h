#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "common/system/expected.h"
#include "platform/window_shell.h"
#include "window/webview_environment.h"
#include "window/webview_setup.h"
#include "window/window_spec.h"

namespace zorvik {

// Creates the web view that fills a window's client area. The shell calls it on the UI thread
// after the runtime probe found a runtime, with COM joined as a single-threaded apartment and
// the environment options computed (data folder created). The error text is what start-up
// reports after "Failed to setup app: ".
class WebViewFactory {
 public:
  virtual ~WebViewFactory() = default;
  // Whether the binding can reach a usable runtime: the probe at the event loop's creation.
  virtual bool runtime_available() = 0;
  // `on_file_drop` hears the file drags over the web view, in its client coordinates.
  virtual Expected<void> create(HWND host, const WindowSpec& spec, WebViewSetup setup,
                                const WebViewEnvironmentOptions& options,
                                std::function<void(const FileDropEvent&)> on_file_drop) = 0;
};

// The binding this executable was built with.
std::unique_ptr<WebViewFactory> create_webview_factory();

}  // namespace zorvik
