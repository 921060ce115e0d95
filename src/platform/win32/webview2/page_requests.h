#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/win32/webview2/system_launcher.h"
#include "platform/win32/webview2/webview2_abi.h"
#include "window/page_request_policy.h"
#include "window/webview_setup.h"

namespace zorvik::webview2 {

// The window features a page gave with its request, as the runtime reports them. Without any,
// every bar is shown and neither position nor size is set.
struct WindowFeatureFacts {
  bool given = false;
  std::optional<POINT> position;
  std::optional<SIZE> size;
};
WindowFeatureFacts read_window_features(ICoreWebView2NewWindowRequestedEventArgs* args);

// What the page-request hooks of one web view and of every popup it opens share: the policy's
// facts about the app, and the thread that hands the policy's strings to the system.
struct PagePolicy {
  PageRequestContext context;
  std::shared_ptr<SystemLauncher> launcher;
};
PagePolicy make_page_policy(const WebViewSetup& setup);

// Carries out decide_page_request for a page's new-window request (the runtime's word on the
// user gesture included), and always handles it, so the runtime never opens a bare window of its
// own. A request for the browser or the system goes to the launcher with the policy's string; one
// the policy refuses is said on standard error and opens nothing; an in-app popup is a top-level
// window of ours, with `opener`'s icons and inside the work area of `opener`'s monitor, whose web
// view is made in `environment` and handed to the runtime through the request's deferral
// (window.opener kept). The popup has no page scripts, no bridge and no local schemes; its
// page's window.close() closes it, and its own requests and every frame of it go through this
// policy too.
void take_new_window_request(ICoreWebView2Environment* environment, const PagePolicy& policy,
                             HWND opener, ICoreWebView2NewWindowRequestedEventArgs* args);

// Cancels a navigation of any frame that the policy keeps out of the web view, and says whether
// it did: mail and phone links the user started go to the launcher, and everything else the
// policy refuses is said on standard error.
bool keep_navigation_out(const PagePolicy& policy, ICoreWebView2NavigationStartingEventArgs* args);

// The policy for `webview`'s iframes (FrameNavigationStarting) and, where the runtime has it
// (ICoreWebView2_18), for its launches of other schemes: every launch is cancelled, so the
// runtime's own "open this app?" prompt never shows, and only what the policy hands to the
// system (mail and phone from a user gesture) reaches the launcher. The main web view's host
// asks keep_navigation_out first thing in its own NavigationStarting handler.
HRESULT add_frame_policy(ICoreWebView2* webview, const PagePolicy& policy);

// add_frame_policy and keep_navigation_out for every navigation of `webview`'s main frame: a
// popup's.
HRESULT add_navigation_policy(ICoreWebView2* webview, const PagePolicy& policy);

}  // namespace zorvik::webview2
