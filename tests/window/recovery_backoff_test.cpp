/*
 * Checks how RecoveryBackoff::next_delay spaces recovery attempts after a run of failures. Each
 * table row gets a fresh backoff and a list of gaps between failures, and the delays returned for
 * each failure must match the row's list. The rows show that the first failure of a streak is
 * recovered at once, that the delay then doubles from one second to a thirty-second cap, and that
 * a gap of a full minute starts a new streak.
 */
#include "window/recovery_backoff.h"

#include <gtest/gtest.h>

#include <vector>

namespace zorvik {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct BackoffRow {
  const char* what;
  std::vector<milliseconds> gaps;  // time since the previous failure, the first one ignored
  std::vector<milliseconds> delays;
};

TEST(RecoveryBackoff, DelaysGrowWithinAStreakAndResetAfterAQuietPeriod) {
  const BackoffRow rows[] = {
      {"a single failure is recovered at once", {seconds(0)}, {milliseconds(0)}},
      {"a streak doubles from one second up to the cap",
       {seconds(0), seconds(1), seconds(2), seconds(2), seconds(5), seconds(9), seconds(17),
        seconds(31), seconds(31)},
       {seconds(0), seconds(1), seconds(2), seconds(4), seconds(8), seconds(16), seconds(30),
        seconds(30), seconds(30)}},
      {"a quiet minute starts a new streak",
       {seconds(0), seconds(1), seconds(60), seconds(1)},
       {seconds(0), seconds(1), seconds(0), seconds(1)}},
      {"just under the quiet period still counts",
       {seconds(0), milliseconds(59999)},
       {seconds(0), seconds(1)}},
  };
  for (const BackoffRow& row : rows) {
    SCOPED_TRACE(row.what);
    RecoveryBackoff backoff;
    // The clock starts at an arbitrary fixed point, and only the distances between the timestamps
    // matter.
    RecoveryBackoff::Clock::time_point now{seconds(1000)};
    std::vector<milliseconds> got;
    for (milliseconds gap : row.gaps) {
      // Gaps add up, so each call sees the time since the previous failure. In the third row, the
      // gap of 60 s resets the delay to 0, while the fourth row's 59,999 ms gap still gives the
      // streak's next delay of 1 s.
      now += gap;
      got.push_back(backoff.next_delay(now));
    }
    EXPECT_EQ(got, row.delays);
  }
}

}  // namespace
}  // namespace zorvik
