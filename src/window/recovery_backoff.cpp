#include "window/recovery_backoff.h"

#include <algorithm>

namespace zorvik {

std::chrono::milliseconds RecoveryBackoff::next_delay(Clock::time_point now) {
  // Local copies: a static member bound to a reference becomes a datum of its own, which the
  // Windows build's link-time optimisation warns about.
  constexpr auto first = kFirstDelay, longest = kLongestDelay, quiet = kQuietPeriod;
  const bool in_streak = last_failure_ && now - *last_failure_ < quiet;
  if (!in_streak)
    last_delay_ = std::chrono::milliseconds{0};
  else if (last_delay_.count() == 0)
    last_delay_ = first;
  else
    last_delay_ = std::min(last_delay_ * 2, longest);
  last_failure_ = now;
  return last_delay_;
}

}  // namespace zorvik
