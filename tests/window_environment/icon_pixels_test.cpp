#include "window/icon_pixels.h"

#include <gtest/gtest.h>

#include <vector>

#include "window/window_icon.h"

namespace zorvik {
namespace {

TEST(WindowIcon, DefaultIconIs32By32OpaquePixelsOfTheDesign) {
  WindowIcon icon = default_window_icon();
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  for (std::size_t at = 3; at < icon.rgba.size(); at += 4)
    ASSERT_EQ(icon.rgba[at], 255) << at;
  // The corner is the slate background; the arch's amber sits low in the middle column.
  EXPECT_EQ(icon.rgba[0], 0x11);
  EXPECT_EQ(icon.rgba[1], 0x19);
  EXPECT_EQ(icon.rgba[2], 0x1C);
  const std::size_t amber = (22 * 32 + 16) * 4;
  EXPECT_EQ(icon.rgba[amber], 0xF5);
  EXPECT_EQ(icon.rgba[amber + 1], 0xC8);
  EXPECT_EQ(icon.rgba[amber + 2], 0x71);
  // Referenced, not copied.
  EXPECT_EQ(default_window_icon().rgba.data(), icon.rgba.data());
}

TEST(WindowIcon, ConvertsToBgraInPlaceOrder) {
  const std::vector<std::uint8_t> rgba = {1, 2, 3, 4, 5, 6, 7, 8};
  auto bgra = icon_pixels_bgra(WindowIcon{rgba, 2, 1});
  ASSERT_TRUE(bgra) << bgra.error().message;
  EXPECT_EQ(*bgra, (std::vector<std::uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
}

TEST(WindowIcon, RejectsPixelsThatCannotMakeAnIcon) {
  const std::vector<std::uint8_t> eight(8), seven(7);
  const WindowIcon bad[] = {
      {seven, 1, 1},                      // not a multiple of 4
      {eight, 0, 2},                      // no width
      {eight, 2, 0},                      // no height
      {eight, 1, 1},                      // fewer pixels than bytes
      {eight, 4, 1},                      // more pixels than bytes
      {eight, 0xFFFFFFFFu, 0xFFFFFFFFu},  // overflows
  };
  for (const auto& icon : bad)
    EXPECT_FALSE(icon_pixels_bgra(icon)) << icon.width << "x" << icon.height;
}

}  // namespace
}  // namespace zorvik
