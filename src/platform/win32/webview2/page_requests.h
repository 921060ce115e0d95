#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "platform/win32/webview2/webview2_abi.h"
#include "window/page_request_policy.h"

namespace zorvik::webview2 {

// The window features a page gave with its request, as the runtime reports them. Without any,
// every bar is shown and neither position nor size is set.
struct WindowFeatureFacts {
  bool given = false;
  std::optional<POINT> position;
  std::optional<SIZE> size;
};
WindowFeatureFacts read_window_features(ICoreWebView2NewWindowRequestedEventArgs* args);

// Hands a URI to the system shell's default action (ShellExecuteW "open"): the default browser
// for http and https, the mail program for mailto:. Only the policy's decisions come here.
void open_with_system(const std::string& uri);

// Carries out decide_page_request for a page's new-window request, and always handles it, so
// the runtime never opens a bare window of its own. A request for the browser or the system
// goes to open_with_system; one the policy refuses is said on standard error and opens nothing;
// an in-app popup is a top-level window of ours, with `icon_source`'s icons, whose web view is
// made in `environment` and handed to the runtime through the request's deferral (window.opener
// kept). The popup has no page scripts, no bridge and no local schemes; its page's
// window.close() closes it, and its own requests go through this policy too.
void take_new_window_request(ICoreWebView2Environment* environment,
                             const PageRequestContext& context, HWND icon_source,
                             ICoreWebView2NewWindowRequestedEventArgs* args);

// Cancels a navigation the policy keeps out of the web view, and says whether it did: mail and
// phone links go to the system, other schemes are refused with one line on standard error.
bool keep_navigation_out(const PageRequestContext& context,
                         ICoreWebView2NavigationStartingEventArgs* args);

// keep_navigation_out for every navigation of `webview` (a popup's; the main web view's host
// asks it first thing in its own NavigationStarting handler).
HRESULT add_navigation_policy(ICoreWebView2* webview, const PageRequestContext& context);

}  // namespace zorvik::webview2
