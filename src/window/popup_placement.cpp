#include "window/popup_placement.h"

#include <algorithm>

namespace zorvik {
namespace {

// One axis: a length at least `minimum` and at most `room`, and a start that keeps it inside.
// Wide enough for any int the page or the system hands over.
using Wide = long long;

int fit_length(int asked, int minimum, int frame, int room) {
  const Wide wanted = std::max<Wide>(asked, minimum) + std::max(0, frame);
  return static_cast<int>(std::max<Wide>(0, std::min<Wide>(wanted, room)));
}

int fit_start(std::optional<int> asked, int length, int area_start, int area_length) {
  const Wide last = area_start + std::max<Wide>(0, Wide{area_length} - length);
  if (!asked)
    return static_cast<int>(area_start + (last - area_start) / 2);
  return static_cast<int>(std::clamp<Wide>(*asked, area_start, last));
}

}  // namespace

PopupPlacement place_popup(const PopupRequest& request, ScreenSize frame,
                           const ScreenRect& work_area) {
  const ScreenSize content =
      request.content.value_or(ScreenSize{kDefaultPopupWidth, kDefaultPopupHeight});
  PopupPlacement placed;
  placed.width = fit_length(content.width, kMinimumPopupSide, frame.width, work_area.width);
  placed.height = fit_length(content.height, kMinimumPopupSide, frame.height, work_area.height);
  const auto asked_x = request.position ? std::optional<int>(request.position->x) : std::nullopt;
  const auto asked_y = request.position ? std::optional<int>(request.position->y) : std::nullopt;
  placed.x = fit_start(asked_x, placed.width, work_area.x, work_area.width);
  placed.y = fit_start(asked_y, placed.height, work_area.y, work_area.height);
  return placed;
}

}  // namespace zorvik
