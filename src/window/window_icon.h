#pragma once

#include <cstdint>
#include <span>

namespace zorvik {

// RGBA pixels, rows top to bottom; the bytes stay in the executable's constant data.
struct WindowIcon {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

}  // namespace zorvik

namespace zorvik {

// The 32 × 32 window icon generated from icons/32x32.png at build time.
WindowIcon default_window_icon();

}  // namespace zorvik
