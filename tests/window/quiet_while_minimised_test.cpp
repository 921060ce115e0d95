#include "window/quiet_while_minimised.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvik {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = QuietWhileMinimised::Clock;

class RecordingTarget final : public QuietTarget {
 public:
  std::vector<std::string> calls;
  void set_visible(bool visible) override { calls.push_back(visible ? "visible" : "invisible"); }
  void set_low_memory(bool low) override { calls.push_back(low ? "low memory" : "normal memory"); }
  void schedule_check(milliseconds delay) override {
    calls.push_back("check in " + std::to_string(delay.count() / 1000) + " s");
  }
  void cancel_check() override { calls.push_back("no check"); }
};

// What the window does, at a time in seconds from the start.
struct Step {
  enum Kind { Minimise, Restore, CheckDue, WebViewMade } kind;
  int at = 0;
};

struct QuietRow {
  const char* what;
  std::vector<Step> steps;
  std::vector<std::string> calls;
};

TEST(QuietWhileMinimised, HidesAtOnceAndLowersMemoryAfterFiveMinutesMinimised) {
  using S = Step;
  const QuietRow rows[] = {
      {"a short minimise hides the web view and shows it again; memory is left alone",
       {{S::Minimise, 0}, {S::Restore, 60}},
       {"invisible", "check in 300 s", "no check", "visible"}},
      {"five minutes minimised lowers memory; restoring asks it back",
       {{S::Minimise, 0}, {S::CheckDue, 300}, {S::Restore, 400}},
       {"invisible", "check in 300 s", "low memory", "no check", "visible", "normal memory"}},
      {"a check that comes early is put off to five minutes after the latest minimise",
       {{S::Minimise, 0},
        {S::Restore, 60},
        {S::Minimise, 240},
        {S::CheckDue, 300},
        {S::CheckDue, 540}},
       {"invisible", "check in 300 s", "no check", "visible", "invisible", "check in 300 s",
        "check in 240 s", "low memory"}},
      {"repeated reports of the same state change nothing",
       {{S::Minimise, 0}, {S::Minimise, 10}, {S::Restore, 20}, {S::Restore, 30}},
       {"invisible", "check in 300 s", "no check", "visible"}},
      {"a check while shown, or once memory is low, does nothing",
       {{S::CheckDue, 300}, {S::Minimise, 400}, {S::CheckDue, 700}, {S::CheckDue, 1000}},
       {"invisible", "check in 300 s", "low memory"}},
      {"a web view made while minimised is hidden, and kept low once memory was lowered",
       {{S::WebViewMade, 0},
        {S::Minimise, 0},
        {S::WebViewMade, 10},
        {S::CheckDue, 300},
        {S::WebViewMade, 310}},
       {"invisible", "check in 300 s", "invisible", "low memory", "invisible", "low memory"}},
  };
  for (const QuietRow& row : rows) {
    SCOPED_TRACE(row.what);
    RecordingTarget target;
    QuietWhileMinimised quiet(target);
    const Clock::time_point start{seconds(5000)};
    for (const Step& step : row.steps) {
      const Clock::time_point now = start + seconds(step.at);
      switch (step.kind) {
        case S::Minimise:
          quiet.minimised(now);
          break;
        case S::Restore:
          quiet.restored();
          break;
        case S::CheckDue:
          quiet.check_due(now);
          break;
        case S::WebViewMade:
          quiet.webview_made();
          break;
      }
    }
    EXPECT_EQ(target.calls, row.calls);
  }
}

}  // namespace
}  // namespace zorvik
