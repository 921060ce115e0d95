#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "window/webview_setup.h"

namespace zorvik {

// What a page may make of its window: where its requests for new windows go, what becomes of
// navigations to schemes the web view does not load itself, and what may be handed to the
// system. One decision for every shell and every frame of a page (iframes and popups alike);
// each backend reports the request as its engine tells it and carries the verdict out.
//
//   PageVerdict verdict = decide_page_request(
//       {.kind = PageRequest::Kind::Link, .target = uri, .user_gesture = clicked}, context);
//   if (verdict.decision == PageDecision::OpenInBrowser) launch(verdict.system_uri);
//
// Links that leave the app go to the user's browser; popups a script opens with window features
// (the way sign-in providers run) stay in the app so that window.opener works; mail and phone
// links go to the system's handler. Nothing leaves the app that the user did not start: the
// browser and the system's handler are reached only from a click or a key in the page, as the
// engine reports it, and only with system_uri, never the page's own text. Every other scheme is
// refused and never handed to the system: a protocol launched from a remote page is a known
// attack path. file: is never opened.

struct PageRequest {
  enum class Kind {
    Link,        // a link aimed at a new window (target="_blank", middle-click, Ctrl+click)
    Script,      // window.open
    Navigation,  // a navigation of a frame of the page's own window, the top one or an iframe
  };
  Kind kind = Kind::Link;
  std::string_view target;       // the requested address, as the engine reports it
  std::string_view app_address;  // the hosted app's address: its origin is the app's site
  bool window_features = false;  // Script only: the page gave window features
  bool user_gesture = false;     // the engine says a click or a key in the page started it
};

enum class PageDecision {
  Proceed,        // Navigation: the web view goes on as it would
  OpenInApp,      // a popup window of ours, related to the opener, without the bridge
  OpenInBrowser,  // cancelled; the user's default browser opens system_uri
  HandToSystem,   // cancelled; the system's handler for the scheme (mailto:, tel:) opens system_uri
  Refuse,         // cancelled; `refusal` is said through the log, nothing else happens
};

struct PageVerdict {
  PageDecision decision = PageDecision::Refuse;
  std::string system_uri;  // OpenInBrowser, HandToSystem: exactly what the system is given
  std::string refusal;     // Refuse: refused_request_line, for the log
};

// The longest system_uri handed over; a longer address is refused, not cut.
inline constexpr std::size_t kMaxSystemUriLength = 2048;

// `own_schemes` are the program's custom schemes ("orvane", "ipc"), which a platform may serve
// as hosts under http ("http://orvane.localhost/"); either form counts as the app's own.
// A target that does not parse is refused. The app's site is its address's origin: scheme,
// host and port. OpenInBrowser and HandToSystem need a user gesture; without one the request is
// refused. Only http, https, mailto and tel are ever handed over.
PageVerdict decide_page_request(const PageRequest& request,
                                std::span<const std::string> own_schemes);

// Carries out a verdict that keeps the request out of the web view: OpenInBrowser and
// HandToSystem hand system_uri to `launch`, Refuse says its line through the program's log.
// False for the decisions that let the web view go on (Proceed, OpenInApp), which are the
// backend's to carry out.
bool carry_out_elsewhere(const PageVerdict& verdict,
                         const std::function<void(const std::string&)>& launch);

// What the policy needs to know of one web view's app, kept by the backend with the web view.
struct PageRequestContext {
  std::string app_address;               // the hosted app's address (the start address)
  std::vector<std::string> own_schemes;  // the program's custom schemes
};
PageRequestContext page_request_context(const WebViewSetup& setup);

// decide_page_request for one of `context`'s web views; `request.app_address` is the context's.
PageVerdict decide_page_request(PageRequest request, const PageRequestContext& context);

// The string the system is given for `target` (a URL's serialisation): every byte outside
// ASCII letters, digits and - . _ ~ : / ? # [ ] @ & + , ; = percent-encoded, and "%" kept only
// where it begins an escape. So quotes, spaces, carets and the like never reach a handler's
// command line as themselves. Empty when the result is longer than kMaxSystemUriLength.
std::string system_uri(std::string_view target);

// The line said through the program's log (common/log/log.h) for a refused request, bounded and
// free of controls: the target as loggable_url shows it (no query, fragment or credentials, only
// the scheme of an address without an authority), then `why` (may be empty) in parentheses.
std::string refused_request_line(std::string_view target, std::string_view why = {});

// The line said through the program's log when the system could not open `uri`.
std::string failed_launch_line(std::string_view uri, std::string_view why);

}  // namespace zorvik
