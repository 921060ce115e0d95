#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "window/webview_setup.h"

namespace zorvik {

// What a page may make of its window: where its requests for new windows go, and what becomes
// of navigations to schemes the web view does not load itself. One decision for every shell;
// each backend reports the request and carries the decision out.
//
//   PageRequest request{PageRequest::Kind::Link, "https://help.example/", app_url};
//   switch (decide_page_request(request, own_schemes)) { case PageDecision::OpenInBrowser: … }
//
// Links that leave the app go to the user's browser; popups a script opens with window features
// (the way sign-in providers run) stay in the app so that window.opener works; mail and phone
// links go to the system's handler. Every other scheme is refused and never handed to the
// system: a protocol launched from a remote page is a known attack path. file: is never opened.

struct PageRequest {
  enum class Kind {
    Link,        // a link aimed at a new window (target="_blank")
    Script,      // window.open
    Navigation,  // a navigation of the page's own window (main frame, link or script)
  };
  Kind kind = Kind::Link;
  std::string_view target;       // the requested address
  std::string_view app_address;  // the hosted app's address: its origin is the app's site
  bool window_features = false;  // Script only: the page gave window features
};

enum class PageDecision {
  Proceed,        // Navigation: the web view goes on as it would
  OpenInApp,      // a popup window of ours, related to the opener, without the bridge
  OpenInBrowser,  // cancelled; the user's default browser opens the target
  HandToSystem,   // cancelled; the system's handler for the scheme (mailto:, tel:)
  Refuse,         // cancelled; said on standard error, nothing else happens
};

// `own_schemes` are the program's custom schemes ("orvane", "ipc"), which a platform may serve
// as hosts under http ("http://orvane.localhost/"); either form counts as the app's own.
// A target that does not parse is refused. The app's site is its address's origin: scheme,
// host and port.
PageDecision decide_page_request(const PageRequest& request,
                                 std::span<const std::string> own_schemes);

// What the policy needs to know of one web view's app, kept by the backend with the web view.
struct PageRequestContext {
  std::string app_address;               // the hosted app's address (the start address)
  std::vector<std::string> own_schemes;  // the program's custom schemes
};
PageRequestContext page_request_context(const WebViewSetup& setup);

// decide_page_request for one of `context`'s web views.
PageDecision decide_page_request(PageRequest::Kind kind, std::string_view target,
                                 bool window_features, const PageRequestContext& context);

// The line the log says for a refused request: the target as a log may carry it (loggable_url),
// at most 200 characters of it.
std::string refused_request_line(std::string_view target);

}  // namespace zorvik
