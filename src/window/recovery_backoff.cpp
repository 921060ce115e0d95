#include "window/recovery_backoff.h"

namespace zorvik {

std::chrono::milliseconds RecoveryBackoff::next_delay(Clock::time_point now) {
  const bool in_streak = last_failure_ && now - *last_failure_ < kQuietPeriod;
  if (!in_streak)
    last_delay_ = std::chrono::milliseconds{0};
  else if (last_delay_.count() == 0)
    last_delay_ = kFirstDelay;
  else  // Not std::min: a reference to kLongestDelay emits it, which the LTO link warns about.
    last_delay_ = last_delay_ * 2 < kLongestDelay ? last_delay_ * 2 : kLongestDelay;
  last_failure_ = now;
  return last_delay_;
}

}  // namespace zorvik
