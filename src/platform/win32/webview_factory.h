#pragma once

#include <windows.h>

#include <memory>

#include "common/expected.h"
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
  virtual Expected<void> create(HWND host, const WindowSpec& spec, WebViewSetup setup,
                                const WebViewEnvironmentOptions& options) = 0;
};

// The binding this executable was built with.
std::unique_ptr<WebViewFactory> create_webview_factory();

}  // namespace zorvik
