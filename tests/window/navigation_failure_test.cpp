#include "window/navigation_failure.h"

#include <gtest/gtest.h>

namespace zorvik {
namespace {

using E = NavigationError;
using O = FailedNavigationOutcome;

TEST(NavigationFailure, OnlyAnUnreachableHostedOriginIsTheOfflinePage) {
  struct Row {
    E error;
    bool server_answered;
    bool hosted_origin;
    O expected;
  };
  const Row rows[] = {
      // No answer from the hosted origin: the offline page for every kind of "out of reach".
      {E::CannotConnect, false, true, O::OfflinePage},
      {E::NameNotResolved, false, true, O::OfflinePage},
      {E::TimedOut, false, true, O::OfflinePage},
      {E::ConnectionLost, false, true, O::OfflinePage},
      {E::Offline, false, true, O::OfflinePage},
      {E::Certificate, false, true, O::EnginePage},
      {E::Cancelled, false, true, O::PageStays},
      {E::BecameDownload, false, true, O::PageStays},
      {E::Other, false, true, O::EnginePage},
      // A server answered (a 401, a 404, a body cut short): its page, whatever the error.
      {E::CannotConnect, true, true, O::EnginePage},
      {E::NameNotResolved, true, true, O::EnginePage},
      {E::TimedOut, true, true, O::EnginePage},
      {E::ConnectionLost, true, true, O::EnginePage},
      {E::Offline, true, true, O::EnginePage},
      {E::Certificate, true, true, O::EnginePage},
      {E::Cancelled, true, true, O::PageStays},  // window.stop() after the answer
      {E::BecameDownload, true, true, O::PageStays},
      {E::Other, true, true, O::EnginePage},
      // Another origin is not ours to retry.
      {E::CannotConnect, false, false, O::EnginePage},
      {E::Offline, false, false, O::EnginePage},
      {E::Cancelled, false, false, O::PageStays},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(navigation_error_name(row.error)) +
                 (row.server_answered ? ", server answered" : ", no answer") +
                 (row.hosted_origin ? ", hosted origin" : ", another origin"));
    EXPECT_EQ(judge_failed_navigation({row.server_answered, row.error, row.hosted_origin}),
              row.expected);
  }
}

}  // namespace
}  // namespace zorvik
