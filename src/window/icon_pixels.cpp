/*
 * Checks a WindowIcon's RGBA buffer against its width and height, then returns a copy with the red
 * and blue bytes of each pixel swapped.
 */
#include "window/icon_pixels.h"

#include <limits>
#include <string>

namespace zorvik {

Expected<std::vector<std::uint8_t>> icon_pixels_bgra(const WindowIcon& icon) {
  const auto bytes = icon.rgba.size();
  if (bytes % 4 != 0)
    return make_error("the icon's byte count " + std::to_string(bytes) + " is not a multiple of 4");
  if (icon.width == 0 || icon.height == 0)
    return make_error("the icon has no pixels");
  const std::uint64_t pixels = std::uint64_t{icon.width} * icon.height;
  // Width and height are widened before they are multiplied, so the product cannot wrap. The two
  // bounds make sure the byte count fits in size_t and the pixel count fits in a signed 32-bit
  // integer.
  if (pixels > std::numeric_limits<std::size_t>::max() / 4 ||
      pixels > std::uint64_t{std::numeric_limits<std::int32_t>::max()})
    return make_error("the icon's size overflows");
  if (pixels * 4 != bytes)
    return make_error("the icon's " + std::to_string(bytes) + " bytes do not fill " +
                      std::to_string(icon.width) + " x " + std::to_string(icon.height) + " pixels");
  std::vector<std::uint8_t> bgra(icon.rgba.begin(), icon.rgba.end());
  for (std::size_t at = 0; at < bgra.size(); at += 4)
    std::swap(bgra[at], bgra[at + 2]);
  return bgra;
}

}  // namespace zorvik
