#pragma once

#include <cstdint>
#include <vector>

#include "common/system/expected.h"
#include "window/window_icon.h"

namespace zorvik {

// The icon's pixels reordered to blue, green, red, alpha, as Windows' 32-bit icons hold them.
// Fails when the size is 0, overflows, or disagrees with the number of bytes.
Expected<std::vector<std::uint8_t>> icon_pixels_bgra(const WindowIcon& icon);

}  // namespace zorvik
