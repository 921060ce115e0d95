#pragma once

// What a failed main-frame navigation means, for both shells: the offline page only when the
// hosted app's origin could not be reached at all. Each backend reads three facts from its
// engine (did a server answer, which kind of error, which address failed) and carries out the
// answer; the judgement is made here, once.
//
//   FailedNavigation facts{.server_answered = false,
//                          .error = NavigationError::CannotConnect,
//                          .hosted_origin = true};
//   judge_failed_navigation(facts);  // FailedNavigationOutcome::OfflinePage
//
// The answers, in the order they are decided:
//   - a download, a stop or a cancel leaves the page shown as it is: the user stays where they
//     were (an export link, window.stop(), a navigation replaced by another);
//   - a server's answer of any status (401, 404, 500, …) is the page the app meant to show;
//   - a certificate problem keeps the engine's own error page, which explains it better than
//     ours can and is no sign of a host out of reach;
//   - a failure on another origin keeps the engine's page: only the hosted app is ours to retry;
//   - no answer from the hosted origin, with an error saying it could not be reached (connection
//     refused or lost, name not resolved, timed out, no network), is the offline page;
//   - anything else keeps the engine's page.

namespace zorvik {

// The engine's error, in the few kinds the judgement tells apart.
enum class NavigationError {
  CannotConnect,    // refused, or no route to the server
  NameNotResolved,  // the host name has no address
  TimedOut,
  ConnectionLost,  // reset or closed before the answer was complete
  Offline,         // the system has no network at all
  Certificate,     // the server's certificate (or the client's) was not accepted
  Cancelled,       // cancelled, stopped (window.stop()) or replaced by another navigation
  BecameDownload,  // the answer was saved rather than shown
  Other,
};

struct FailedNavigation {
  bool server_answered = false;  // a response arrived, of any status
  NavigationError error = NavigationError::Other;
  bool hosted_origin = false;  // the failed address has the hosted app's origin
};

enum class FailedNavigationOutcome {
  OfflinePage,  // ours in place of the engine's error page, and the hosted address retried
  EnginePage,   // what the engine shows: the server's answer or the engine's own error page
  PageStays,    // nothing replaces the document shown
};

FailedNavigationOutcome judge_failed_navigation(const FailedNavigation& facts);

// A short lowercase name of each kind ("cannot connect"), for what the program says.
const char* navigation_error_name(NavigationError error);

}  // namespace zorvik
