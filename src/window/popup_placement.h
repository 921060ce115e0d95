#pragma once

#include <optional>

// Where an in-app popup goes on screen: the position and size a page asked for with its window
// features, kept inside the work area of the opener's monitor, so that no page can open a popup
// off screen, larger than the screen or too small to see. Both backends place their popups
// through it, in the units their window system takes (physical pixels on Windows, logical ones
// on GTK).
//
//   PopupPlacement at = place_popup({.position = asked_left_top, .content = asked_size},
//                                   frame, opener_work_area);
//   CreateWindowExW(..., at.x, at.y, at.width, at.height, ...);

namespace zorvik {

struct ScreenPoint {
  int x = 0;
  int y = 0;
};
struct ScreenSize {
  int width = 0;
  int height = 0;
};
struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// What the page asked for: the window's outer top-left corner and the size of its content.
struct PopupRequest {
  std::optional<ScreenPoint> position;
  std::optional<ScreenSize> content;
};

// The popup's outer rectangle.
struct PopupPlacement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The content when the page asks for no size, and the least of either side.
inline constexpr int kDefaultPopupWidth = 800;
inline constexpr int kDefaultPopupHeight = 600;
inline constexpr int kMinimumPopupSide = 100;

// `frame` is what the window system adds around the content (zero where it is not known before
// the window is shown). Each side of the content is at least kMinimumPopupSide and the outer size
// at most the work area's; the window then lies wholly inside the work area, as near the asked
// position as it can, or centred on the work area when the page asked for none.
PopupPlacement place_popup(const PopupRequest& request, ScreenSize frame,
                           const ScreenRect& work_area);

}  // namespace zorvik
