#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/system/expected.h"
#include "platform/win32/webview2/drop_target.h"
#include "platform/win32/webview2/environment_options.h"
#include "platform/win32/webview2/runtime_loader.h"
#include "window/window_backend.h"

namespace zorvik::webview2 {

// A page's request for a new window, as the runtime reports it.
struct NewWindowRequest {
  std::string url;
  std::optional<POINT> position;  // only when the page gave one
  std::optional<SIZE> size;       // only when the page gave one
};
// Returns true when it took care of the request; the runtime then opens nothing.
using NewWindowHandler = std::function<bool(const NewWindowRequest&)>;

// What the WebView2 binding adds to the request: the environment's options in the runtime's form
// and whom the web view tells of what happens.
struct WebViewLaunch {
  EnvironmentOptionValues options;       // browser arguments, language, target version
  std::wstring browser_folder;           // empty: the installed runtime the loader finds
  std::wstring user_data_folder;         // empty: the runtime's own default
  FileDropListener on_file_drop;         // used when request.file_drops_to_shell is set
  NewWindowHandler on_new_window;        // empty: the page-request policy (page_requests.h)
  std::function<void()> on_page_loaded;  // a page (not the offline page) finished loading
  // The page shows an element full screen (true) or no longer does (false); each change once.
  std::function<void(bool)> on_page_full_screen;
};

// The launch values of a request: its environment options as the runtime takes them.
WebViewLaunch launch_for(const WebViewRequest& request);

// One WebView2 web view in a child window that fills `parent`'s client area. Lives on the UI
// thread. Destroying it closes the web view.
class WebView2Host {
 public:
  // Creates the environment and the controller (each awaited in a nested message loop), applies
  // the request's settings, the drop handling, the page hooks, the request filters of the
  // setup's schemes, the message channel and the page scripts, then opens setup.start_url.
  // Errors are the cause alone (the realisation prefixes "failed to create webview: ").
  //
  // The waits end early when `parent`'s web view host is destroyed (its window was closed) or a
  // quit request arrives (the quit is kept for the outer loop). That is no error: the result is
  // then a null host and nothing more is asked of the runtime; a controller that arrives late is
  // closed unused. A completion the runtime releases without calling ends its wait with E_ABORT.
  //
  // A window under the host that refuses the drop takeover fails nothing: it is said once on
  // standard error, and the runtime's own refusal of external drops covers it.
  //
  // Afterwards the web view gets keyboard focus when `parent` is activated, when its host window
  // gets the focus, and at creation when request.focus is set. A failed load of the hosted
  // origin shows the offline page and is retried (window/page_loads.h): after the back-off, or at
  // once when the system reports the network back. When an engine process fails, the
  // requests still waiting are answered 503; a failed renderer reloads the page and a failed
  // browser process makes environment, controller and everything above again in the same host
  // (at the start address), at the pace of RecoveryBackoff, through a new environment that finds
  // the runtime installed now. A failed try is said once on standard error (no runtime at all
  // included) and tried again at the back-off's pace.
  //
  // An element the page shows full screen, and its end, go to launch.on_page_full_screen; a page
  // that goes meanwhile (its web view closed, an engine process failed) reports the end too. While
  // `parent` is minimised the web view is quiet (window/quiet_while_minimised.h) unless
  // request.quiet_while_minimised is off. A page's notification that arrives while `parent` is not
  // the foreground window flashes its taskbar button; the runtime's own notification UI shows it.
  // `loader` must outlive the host.
  static Expected<std::unique_ptr<WebView2Host>> create(RuntimeLoader& loader, HWND parent,
                                                        WebViewRequest request,
                                                        WebViewLaunch launch);
  ~WebView2Host();
  WebView2Host(const WebView2Host&) = delete;
  WebView2Host& operator=(const WebView2Host&) = delete;

  // The child window hosting the web view; null once a page closed it.
  HWND host_window() const;
  // The runtime's web view, borrowed; null once a page closed it.
  ICoreWebView2* webview() const;
  // Its controller, borrowed; null once a page closed it.
  ICoreWebView2Controller* controller() const;
  // Whether our file-drop target sits on `window` (one under the host), for the record's
  // drag_drop_enabled. A window that refused it keeps its own and is tried again every round.
  bool holds_drop_target(HWND window) const;

  struct Core;

 private:
  explicit WebView2Host(std::shared_ptr<Core> core);
  std::shared_ptr<Core> core_;
};

}  // namespace zorvik::webview2
