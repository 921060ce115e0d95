#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32/webview2/webview2_abi.h"
#include "window/webview_setup.h"

namespace zorvik::webview2 {

// What the page-request policy needs to know of a web view's app.
struct PageRequestContext {
  std::string app_address;               // the hosted app's address
  std::vector<std::string> own_schemes;  // the program's custom schemes
};
PageRequestContext page_request_context(const WebViewSetup& setup);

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

// Cancels the navigations the policy keeps out of `webview`: mail and phone links go to the
// system, other schemes are refused with one line on standard error.
HRESULT add_navigation_policy(ICoreWebView2* webview, const PageRequestContext& context);

}  // namespace zorvik::webview2
