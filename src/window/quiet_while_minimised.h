#pragma once

#include <chrono>
#include <optional>

// What a web view gives up while its window is minimised, so that a window nobody sees costs
// little: the web view is made invisible at once (the engine then treats the page as hidden and
// stops drawing it), and once the window has stayed minimised for kLowMemoryAfter the engine is
// asked to keep less in memory. Restoring the window gives both back, the memory first asked
// back only if it was given up. The backend reports what its window does; QuietWhileMinimised
// decides and asks the backend's QuietTarget to carry it out.
//
//   QuietWhileMinimised quiet(target);
//   quiet.minimised(QuietWhileMinimised::Clock::now());  // the window was minimised
//   quiet.check_due(QuietWhileMinimised::Clock::now());  // the check the target was asked for
//   quiet.restored();                                     // shown again, normal or maximised
//
// A window minimised again before its earlier check came due is timed from the later minimise:
// a check that arrives early is put off to the right time, never taken as due. A web view made
// while the window is minimised (the window minimised while it was being made, or the web view
// made again after an engine failure) is given the same state.
//
// One per web view; UI thread only.

namespace zorvik {

// What QuietWhileMinimised asks of the web view.
class QuietTarget {
 public:
  virtual ~QuietTarget() = default;
  virtual void set_visible(bool visible) = 0;
  // Asks the engine to keep less in memory (true) or to work normally again (false).
  virtual void set_low_memory(bool low) = 0;
  // Calls QuietWhileMinimised::check_due after `delay`, replacing a call already scheduled.
  virtual void schedule_check(std::chrono::milliseconds delay) = 0;
  virtual void cancel_check() = 0;
};

class QuietWhileMinimised {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kLowMemoryAfter{5 * 60 * 1000};

  explicit QuietWhileMinimised(QuietTarget& target) : target_(target) {}
  QuietWhileMinimised(const QuietWhileMinimised&) = delete;
  QuietWhileMinimised& operator=(const QuietWhileMinimised&) = delete;

  // The window was minimised at `now`; a repeated report changes nothing.
  void minimised(Clock::time_point now);
  // The window is shown again (restored or maximised); nothing when it was not minimised.
  void restored();
  // The check asked for through QuietTarget::schedule_check is due.
  void check_due(Clock::time_point now);
  // A web view was made, which starts visible and with normal memory.
  void webview_made();

  bool is_minimised() const { return minimised_since_.has_value(); }

 private:
  QuietTarget& target_;
  std::optional<Clock::time_point> minimised_since_;
  bool low_memory_ = false;
};

}  // namespace zorvik
