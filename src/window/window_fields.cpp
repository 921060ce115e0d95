/*
 * Turns a WindowSpec and an icon into the ordered list of fields a backend applies, settling
 * conflicts between options along the way. overflow_margin reduces the optional prevent_overflow
 * variant to an optional margin. window_fields appends every field through one lambda, so the list
 * order is exactly the order of the add calls. Fields that need a frame (shadow, position,
 * work-area margin, centring) are left out for a full-screen window.
 */
#include "window/window_fields.h"

namespace zorvik {
namespace {

// The margin prevent_overflow keeps free; none when it is absent or the flag false.
std::optional<OverflowMargin> overflow_margin(const WindowSpec& spec) {
  if (!spec.prevent_overflow)
    return std::nullopt;
  // A false flag gives no margin, while true gives a default margin of zero by zero.
  if (const bool* flag = std::get_if<bool>(&*spec.prevent_overflow))
    return *flag ? std::optional<OverflowMargin>(OverflowMargin{}) : std::nullopt;
  // Otherwise the variant holds a margin, so std::get cannot throw here.
  return std::get<OverflowMargin>(*spec.prevent_overflow);
}

}  // namespace

std::vector<WindowFieldValue> window_fields(const WindowSpec& spec, const WindowIcon& icon) {
  using F = WindowField;
  std::vector<WindowFieldValue> fields;
  auto add = [&](F field, WindowFieldData value) { fields.push_back({field, std::move(value)}); };
  const bool framed = !spec.fullscreen;

  add(F::Title, spec.title);
  add(F::Icon, icon);
  add(F::Decorations, spec.decorations);
  add(F::Resizable, spec.resizable);
  add(F::Minimizable, spec.minimizable);
  // For example, maximizable true with resizable false yields false.
  add(F::Maximizable, spec.maximizable && spec.resizable);
  add(F::Closable, spec.closable);
  add(F::Focusable, spec.focusable);
  add(F::AlwaysOnTop, spec.always_on_top);
  // Top wins: with both flags set, AlwaysOnTop is true and AlwaysOnBottom is false.
  add(F::AlwaysOnBottom, spec.always_on_bottom && !spec.always_on_top);
  add(F::SkipTaskbar, spec.skip_taskbar);
  add(F::VisibleOnAllWorkspaces, spec.visible_on_all_workspaces);
  add(F::ContentProtected, spec.content_protected);
  if (spec.theme)
    add(F::Theme, *spec.theme);
  if (framed)
    add(F::Shadow, spec.shadow);
  // Transparency suppresses the background colour even when the record names one.
  if (spec.transparent)
    add(F::Transparent, true);
  else if (spec.background_color)
    add(F::BackgroundColor, *spec.background_color);

  // Centring comes after the position and wins over it; a position needs both coordinates.
  if (framed && spec.x && spec.y && !spec.center)
    add(F::Position, LogicalPosition{*spec.x, *spec.y});
  add(F::InnerSize, LogicalSize{spec.width, spec.height});
  if (spec.min_width || spec.min_height)
    add(F::MinSize, SizeLimit{spec.min_width, spec.min_height});
  if (spec.max_width || spec.max_height)
    add(F::MaxSize, SizeLimit{spec.max_width, spec.max_height});
  if (auto margin = overflow_margin(spec); margin && framed)
    add(F::KeepInsideWorkArea, *margin);
  if (spec.center && framed)
    add(F::Centre, true);
  // Full screen wins over maximized, so at most one of the two is added.
  if (spec.fullscreen)
    add(F::Fullscreen, true);
  else if (spec.maximized)
    add(F::Maximized, true);

  // Focus is taken only if the window can hold it: focus true with focusable false gives
  // take_focus false.
  add(F::Visibility, Showing{spec.visible, spec.focus && spec.focusable});
  return fields;
}

}  // namespace zorvik
