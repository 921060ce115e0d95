/*
 * Tests window_fields, which turns a WindowSpec and an icon into an ordered list of
 * WindowFieldValue entries. Each entry carries a WindowField tag and a payload read through
 * as<T>(). One test fixes the order of the fields for the main window. The other takes a default
 * spec through cases that each change a few settings, then checks which fields appear, are left
 * out or are changed where two settings conflict.
 */
#include "window/window_fields.h"

// GCC 12 reports the disengaged std::optional members of a copied WindowSpec as maybe
// uninitialized (a known false positive at -O2).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace zorvik {
namespace {

using F = WindowField;
using Fields = std::vector<WindowFieldValue>;

// Returns the first entry with the given tag, or null when window_fields left that field out,
// which lets tests assert absence with EXPECT_FALSE.
const WindowFieldValue* find(const std::vector<WindowFieldValue>& fields, WindowField field) {
  for (const auto& value : fields)
    if (value.field == field)
      return &value;
  return nullptr;
}

TEST(WindowFields, TheMainWindowInTheOrderTheyAreApplied) {
  // A single RGBA pixel, four bytes for a 1×1 icon. It is static so its bytes outlive every use of
  // the fields built from it.
  static const std::uint8_t pixel[4] = {1, 2, 3, 4};
  const WindowSpec spec = main_window_spec(*Url::parse("https://quorin.site/vantor/"));
  const auto fields = window_fields(spec, WindowIcon{pixel, 1, 1});
  std::vector<WindowField> order;
  for (const auto& value : fields)
    order.push_back(value.field);
  // The main window is centred and has no x or y, so Centre appears and Position does not. Fields
  // such as Theme and BackgroundColor, which its spec leaves unset, are also absent.
  EXPECT_EQ(order, (std::vector<WindowField>{
                       F::Title, F::Icon, F::Decorations, F::Resizable, F::Minimizable,
                       F::Maximizable, F::Closable, F::Focusable, F::AlwaysOnTop, F::AlwaysOnBottom,
                       F::SkipTaskbar, F::VisibleOnAllWorkspaces, F::ContentProtected, F::Shadow,
                       F::InnerSize, F::MinSize, F::Centre, F::Visibility}));
  // The title is the first field applied.
  EXPECT_EQ(fields.front().as<std::string>(), "Zorvik");
  EXPECT_EQ(find(fields, F::InnerSize)->as<LogicalSize>().width, 1280);
  // MinSize carries the spec's 900 by 600 as a SizeLimit.
  EXPECT_EQ(find(fields, F::MinSize)->as<SizeLimit>().height, 600);
  EXPECT_EQ(find(fields, F::MinSize)->as<SizeLimit>().width, 900);
  // The main window's spec asks for focus, so showing it takes focus.
  EXPECT_TRUE(find(fields, F::Visibility)->as<Showing>().take_focus);
}

// The decisions that tie one field to another are taken here, once, for every backend.
TEST(WindowFields, DecisionsBetweenFields) {
  struct Case {
    const char* what;
    // Changes a default WindowSpec before window_fields runs.
    std::function<void(WindowSpec&)> record;
    // Inspects the fields produced from the changed spec.
    std::function<void(const Fields&)> expect;
  };
  const Case cases[] = {
      {"a position needs both coordinates", [](WindowSpec& s) { s.x = 10; },
       [](const Fields& f) { EXPECT_FALSE(find(f, F::Position)); }},
      {"both coordinates place the window",
       [](WindowSpec& s) {
         s.x = 10;
         s.y = 20;
       },
       [](const Fields& f) {
         ASSERT_TRUE(find(f, F::Position));
         EXPECT_EQ(find(f, F::Position)->as<LogicalPosition>().y, 20);
       }},
      {"centring wins over a position",
       [](WindowSpec& s) {
         s.x = 10;
         s.y = 20;
         s.center = true;
       },
       [](const Fields& f) {
         EXPECT_FALSE(find(f, F::Position));
         EXPECT_TRUE(find(f, F::Centre));
       }},
      {"a window that cannot be resized cannot be maximized",
       [](WindowSpec& s) { s.resizable = false; },
       [](const Fields& f) { EXPECT_FALSE(find(f, F::Maximizable)->as<bool>()); }},
      {"kept above is never kept below",
       [](WindowSpec& s) { s.always_on_top = s.always_on_bottom = true; },
       [](const Fields& f) { EXPECT_FALSE(find(f, F::AlwaysOnBottom)->as<bool>()); }},
      {"a full-screen window has no shadow, place or maximized state",
       [](WindowSpec& s) {
         // Full screen overrides maximizing, centring, an explicit position and the work-area
         // limit together.
         s.fullscreen = s.maximized = s.center = true;
         s.x = s.y = 5;
         s.prevent_overflow = true;
       },
       [](const Fields& f) {
         for (WindowField absent :
              {F::Shadow, F::Position, F::Centre, F::KeepInsideWorkArea, F::Maximized})
           EXPECT_FALSE(find(f, absent)) << static_cast<int>(absent);
         EXPECT_TRUE(find(f, F::Fullscreen));
       }},
      {"a transparent window gets no background colour",
       [](WindowSpec& s) {
         s.transparent = true;
         s.background_color = Color{1, 2, 3, 255};
       },
       [](const Fields& f) {
         EXPECT_TRUE(find(f, F::Transparent));
         EXPECT_FALSE(find(f, F::BackgroundColor));
       }},
      {"prevent_overflow: true keeps no margin, false keeps nothing",
       [](WindowSpec& s) { s.prevent_overflow = true; },
       [](const Fields& f) {
         ASSERT_TRUE(find(f, F::KeepInsideWorkArea));
         // A plain true becomes a margin of zero, so the window is kept inside the work area with
         // no gap.
         EXPECT_EQ(find(f, F::KeepInsideWorkArea)->as<OverflowMargin>().width, 0u);
       }},
      {"prevent_overflow false", [](WindowSpec& s) { s.prevent_overflow = false; },
       [](const Fields& f) { EXPECT_FALSE(find(f, F::KeepInsideWorkArea)); }},
      {"a window that is not focusable takes no focus when shown",
       [](WindowSpec& s) { s.focusable = false; },
       [](const Fields& f) {
         EXPECT_TRUE(find(f, F::Visibility)->as<Showing>().visible);
         // The window is still shown, but without taking focus, because it cannot hold focus.
         EXPECT_FALSE(find(f, F::Visibility)->as<Showing>().take_focus);
       }},
      {"an absent theme is not applied", [](WindowSpec&) {},
       [](const Fields& f) { EXPECT_FALSE(find(f, F::Theme)); }},
  };
  static const std::uint8_t pixel[4] = {0, 0, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts again from a default spec, so no case's settings carry into the next.
    WindowSpec spec;
    c.record(spec);
    c.expect(window_fields(spec, WindowIcon{pixel, 1, 1}));
  }
}

}  // namespace
}  // namespace zorvik
