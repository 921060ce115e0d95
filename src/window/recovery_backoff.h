#pragma once

#include <chrono>
#include <optional>

namespace zorvik {

// When to bring a web view back after its engine process died, so that a process that keeps
// dying is not restarted in a tight loop.
//
// Failures form a streak while each comes less than `kQuietPeriod` after the previous one. The
// first failure of a streak is recovered at once (a single crash costs the user nothing); each
// further one waits twice as long as the one before, from `kFirstDelay` up to `kLongestDelay`,
// and the streak goes on being retried at that pace for as long as the process keeps dying: a
// blank window that never comes back would be worse than one attempt every half minute.
//
//   RecoveryBackoff backoff;
//   auto delay = backoff.next_delay(std::chrono::steady_clock::now());  // 0 ms the first time
//
// Not thread-safe; each web view owns one and uses it on the UI thread.
class RecoveryBackoff {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kFirstDelay{1000};
  static constexpr std::chrono::milliseconds kLongestDelay{30000};
  static constexpr std::chrono::milliseconds kQuietPeriod{60000};

  // The wait before recovering from a failure seen at `now`.
  std::chrono::milliseconds next_delay(Clock::time_point now);

 private:
  std::optional<Clock::time_point> last_failure_;
  std::chrono::milliseconds last_delay_{0};
};

}  // namespace zorvik
