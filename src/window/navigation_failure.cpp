/*
 * Maps the facts of a failed navigation to one of three outcomes, and gives each error kind a
 * short name for messages.
 */
#include "window/navigation_failure.h"

namespace zorvik {
namespace {

bool says_unreachable(NavigationError error) {
  switch (error) {
    case NavigationError::CannotConnect:
    case NavigationError::NameNotResolved:
    case NavigationError::TimedOut:
    case NavigationError::ConnectionLost:
    case NavigationError::Offline:
      return true;
    case NavigationError::Certificate:
    case NavigationError::Cancelled:
    case NavigationError::BecameDownload:
    case NavigationError::Other:
      return false;
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer, which is
  // then treated as not unreachable.
  return false;
}

}  // namespace

FailedNavigationOutcome judge_failed_navigation(const FailedNavigation& facts) {
  // Checked first, so a download or cancel keeps the page even when the hosted origin gave no
  // answer.
  if (facts.error == NavigationError::Cancelled || facts.error == NavigationError::BecameDownload)
    return FailedNavigationOutcome::PageStays;
  // A 404 from the hosted origin has server_answered set, so it gives EnginePage whatever the
  // error. TimedOut on another origin also gives EnginePage.
  if (facts.server_answered || !facts.hosted_origin || !says_unreachable(facts.error))
    return FailedNavigationOutcome::EnginePage;
  return FailedNavigationOutcome::OfflinePage;
}

const char* navigation_error_name(NavigationError error) {
  switch (error) {
    case NavigationError::CannotConnect:
      return "cannot connect";
    case NavigationError::NameNotResolved:
      return "name not resolved";
    case NavigationError::TimedOut:
      return "timed out";
    case NavigationError::ConnectionLost:
      return "connection lost";
    case NavigationError::Offline:
      return "offline";
    case NavigationError::Certificate:
      return "certificate problem";
    case NavigationError::Cancelled:
      return "cancelled";
    case NavigationError::BecameDownload:
      return "became a download";
    case NavigationError::Other:
      return "other error";
  }
  return "other error";
}

}  // namespace zorvik
