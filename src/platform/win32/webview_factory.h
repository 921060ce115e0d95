#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/system/expected.h"
#include "platform/window_shell.h"
#include "window/window_backend.h"

namespace zorvik {

// What a web view tells the window shell of its window.
struct WebViewEvents {
  std::function<void(const FileDropEvent&)> file_drop;  // in the web view's client coordinates
  std::function<void()> page_loaded;
  std::function<void(bool)> page_full_screen;  // the page shows an element full screen, or not
};

// Creates the web view that fills a window's client area, on the UI thread, once the realisation
// has taken every decision (window/realisation.h). The error text is the cause alone.
class WebViewFactory {
 public:
  virtual ~WebViewFactory() = default;
  // The usable runtime the binding reaches, as "143.0.3650.58 in C:\\…\\143.0.3650.58"; nothing
  // when there is none. The probe at the event loop's creation.
  virtual std::optional<std::string> available_runtime() = 0;
  virtual Expected<WebViewMade> create(HWND host, WebViewRequest request, WebViewEvents events) = 0;
};

// The binding this executable was built with.
std::unique_ptr<WebViewFactory> create_webview_factory();

}  // namespace zorvik
