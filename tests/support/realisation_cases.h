#pragma once

// The realisation cases every window backend passes, run through each backend's own harness
// against its real window system (GTK under Xvfb, Win32 under wine with the stand-in runtime):
// the same records, the same checks, so that both shells are seen to decide alike. The first
// window's page must load before another web view is made: the stand-in runtime plays one page.
//
//   struct Harness : RealisationHarness { ... };   // the backend's window system as it is
//   report_realisation_cases(harness);   // a "case" line each, then "cases pass" or "cases FAIL"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/window_shell.h"

namespace zorvik::testing {

// What a backend's harness shows the cases.
class RealisationHarness {
 public:
  virtual ~RealisationHarness() = default;
  virtual WindowShell& shell() = 0;
  // Titles of the top-level windows the window system has now, shown or not.
  virtual std::vector<std::string> window_titles() = 0;
  // The title of the window that owns the window titled `title`; empty when it has no owner.
  virtual std::string owner_title(const std::string& title) = 0;
  // The next web view fails to be made, after its window was.
  virtual void fail_next_webview() = 0;
  // Runs the loop until `done` holds or `limit` has passed.
  virtual void run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) = 0;

  std::string start_url;            // what each web view opens; a page that loads
  std::vector<WindowEvent> events;  // delivered so far, for the harness to fill
};

struct CaseOutcome {
  std::string name;
  std::string failure;  // empty: passed
};

namespace internal {

inline WindowSpec realisation_record(std::string label, std::string title) {
  WindowSpec spec;
  spec.label = std::move(label);
  spec.title = std::move(title);
  spec.width = 320;
  spec.height = 240;
  return spec;
}

inline bool has_title(RealisationHarness& harness, const std::string& title) {
  for (const std::string& shown : harness.window_titles())
    if (shown == title)
      return true;
  return false;
}

inline Expected<void> realise(RealisationHarness& harness, const WindowSpec& spec,
                              const WindowIcon& icon) {
  WebViewSetup setup;
  setup.label = spec.label;
  setup.identifier = "site.quorin.desktop";
  setup.start_url = harness.start_url;
  return harness.shell().create_window(spec, std::move(setup), icon);
}

inline const WindowIcon& good_icon() {
  static const std::uint8_t pixel[4] = {0, 0, 255, 255};
  static const WindowIcon icon{pixel, 1, 1};
  return icon;
}

}  // namespace internal

inline std::vector<CaseOutcome> run_realisation_cases(RealisationHarness& harness) {
  using internal::has_title;
  using internal::realisation_record;
  using internal::realise;
  std::vector<CaseOutcome> outcomes;
  auto check = [&](std::string name, const std::function<std::string()>& body) {
    outcomes.push_back({std::move(name), body()});
  };

  check("a duplicate label is refused and the first window lives on", [&]() -> std::string {
    if (auto first = realise(harness, realisation_record("first", "First"), internal::good_icon());
        !first)
      return "the first window: " + first.error().message;
    const std::size_t open = harness.shell().window_count();
    auto second = realise(harness, realisation_record("first", "Second"), internal::good_icon());
    if (second)
      return "the duplicate was realised";
    if (second.error().message != "a window labelled first exists")
      return "refused with: " + second.error().message;
    if (!has_title(harness, "First") || has_title(harness, "Second"))
      return "the windows are not the first one alone";
    if (harness.shell().window_count() != open)
      return "the open windows changed";
    return {};
  });

  check("page-loaded is emitted", [&]() -> std::string {
    auto loaded = [&] {
      for (const WindowEvent& event : harness.events)
        if (event.kind == WindowEvent::Kind::PageLoaded && event.label == "first")
          return true;
      return false;
    };
    harness.run_until(loaded, std::chrono::seconds(20));
    return loaded() ? std::string() : "no page-loaded event for the first window";
  });

  check("a failing web-view step leaves no window behind", [&]() -> std::string {
    const std::size_t open = harness.shell().window_count();
    harness.fail_next_webview();
    auto made = realise(harness, realisation_record("broken", "Broken"), internal::good_icon());
    if (made)
      return "the window was realised";
    if (!made.error().message.starts_with("failed to create webview: "))
      return "failed with: " + made.error().message;
    if (has_title(harness, "Broken"))
      return "its window is still there";
    if (harness.shell().window_count() != open)
      return "the open windows changed";
    return {};
  });

  check("parent is honoured", [&]() -> std::string {
    if (auto owner = realise(harness, realisation_record("owner", "Owner"), internal::good_icon());
        !owner)
      return "the owner: " + owner.error().message;
    WindowSpec owned = realisation_record("owned", "Owned");
    owned.parent = "owner";
    if (auto made = realise(harness, owned, internal::good_icon()); !made)
      return "the owned window: " + made.error().message;
    if (std::string owner = harness.owner_title("Owned"); owner != "Owner")
      return "the owned window's owner is \"" + owner + "\"";
    return {};
  });

  check("a bad icon takes the error route", [&]() -> std::string {
    static const std::uint8_t short_of_a_pixel[3] = {1, 2, 3};
    auto made = realise(harness, realisation_record("iconless", "Iconless"),
                        WindowIcon{short_of_a_pixel, 1, 1});
    if (made)
      return "the window was realised";
    if (!made.error().message.starts_with("invalid window icon: "))
      return "failed with: " + made.error().message;
    if (has_title(harness, "Iconless"))
      return "its window is there";
    return {};
  });
  return outcomes;
}

// Runs the cases and prints what the wine and Xvfb drivers read: a line per case, then the verdict.
inline void report_realisation_cases(RealisationHarness& harness) {
  bool all = true;
  for (const auto& outcome : run_realisation_cases(harness)) {
    all = all && outcome.failure.empty();
    std::printf("case\t%s\t%s\n", outcome.name.c_str(),
                outcome.failure.empty() ? "pass" : ("FAIL: " + outcome.failure).c_str());
  }
  std::printf("cases\t%s\n", all ? "pass" : "FAIL");
  std::fflush(stdout);
}

}  // namespace zorvik::testing
