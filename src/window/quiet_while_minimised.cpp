#include "window/quiet_while_minimised.h"

namespace zorvik {

void QuietWhileMinimised::minimised(Clock::time_point now) {
  if (minimised_since_)
    return;
  minimised_since_ = now;
  target_.set_visible(false);
  target_.schedule_check(kLowMemoryAfter);
}

void QuietWhileMinimised::restored() {
  if (!minimised_since_)
    return;
  minimised_since_.reset();
  target_.cancel_check();
  target_.set_visible(true);
  if (low_memory_) {
    low_memory_ = false;
    target_.set_low_memory(false);
  }
}

void QuietWhileMinimised::check_due(Clock::time_point now) {
  if (!minimised_since_ || low_memory_)
    return;
  // A local copy: a static member bound to a reference becomes a datum of its own, which the
  // Windows build's link-time optimisation warns about.
  constexpr auto after = kLowMemoryAfter;
  const auto minimised_for =
      std::chrono::duration_cast<std::chrono::milliseconds>(now - *minimised_since_);
  if (minimised_for < after) {
    target_.schedule_check(after - minimised_for);
    return;
  }
  low_memory_ = true;
  target_.set_low_memory(true);
}

void QuietWhileMinimised::webview_made() {
  if (!minimised_since_)
    return;
  target_.set_visible(false);
  if (low_memory_)
    target_.set_low_memory(true);
}

}  // namespace zorvik
