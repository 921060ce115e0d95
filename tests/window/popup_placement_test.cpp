#include "window/popup_placement.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace zorvik {
namespace {

// A second monitor to the right of a first one, its work area below a 40-pixel bar.
constexpr ScreenRect kWork{1920, 40, 1600, 860};

struct PlacementRow {
  const char* what;
  PopupRequest asked;
  ScreenSize frame;
  PopupPlacement placed;
};

TEST(PopupPlacement, WhatThePageAskedKeptInsideTheOpenersWorkArea) {
  const PlacementRow rows[] = {
      {"a sign-in popup as asked",
       {ScreenPoint{2000, 100}, ScreenSize{480, 360}},
       {16, 39},
       {2000, 100, 496, 399}},
      {"no size: the default content",
       {ScreenPoint{2000, 100}, std::nullopt},
       {0, 0},
       {2000, 100, 800, 600}},
      {"no position: centred on the opener's work area",
       {std::nullopt, ScreenSize{480, 360}},
       {0, 0},
       {1920 + (1600 - 480) / 2, 40 + (860 - 360) / 2, 480, 360}},
      {"off screen to the left and above",
       {ScreenPoint{-5000, -5000}, ScreenSize{480, 360}},
       {0, 0},
       {1920, 40, 480, 360}},
      {"past the right and bottom edges",
       {ScreenPoint{3400, 800}, ScreenSize{480, 360}},
       {0, 0},
       {3520 - 480, 900 - 360, 480, 360}},
      {"larger than the work area, frame included",
       {ScreenPoint{0, 0}, ScreenSize{9000, 9000}},
       {16, 39},
       {1920, 40, 1600, 860}},
      {"a one-pixel popup grows to the minimum",
       {ScreenPoint{2000, 100}, ScreenSize{1, 0}},
       {16, 39},
       {2000, 100, 116, 139}},
      {"the largest numbers a page can give",
       {ScreenPoint{INT_MAX, INT_MIN}, ScreenSize{INT_MAX, INT_MAX}},
       {16, 39},
       {1920, 40, 1600, 860}},
  };
  for (const PlacementRow& row : rows) {
    SCOPED_TRACE(row.what);
    const PopupPlacement got = place_popup(row.asked, row.frame, kWork);
    EXPECT_EQ(got.x, row.placed.x);
    EXPECT_EQ(got.y, row.placed.y);
    EXPECT_EQ(got.width, row.placed.width);
    EXPECT_EQ(got.height, row.placed.height);
  }
}

TEST(PopupPlacement, AWorkAreaSmallerThanTheMinimumStillHoldsThePopup) {
  const PopupPlacement got =
      place_popup({ScreenPoint{50, 50}, ScreenSize{480, 360}}, {0, 0}, ScreenRect{10, 20, 80, 60});
  EXPECT_EQ(got.x, 10);
  EXPECT_EQ(got.y, 20);
  EXPECT_EQ(got.width, 80);
  EXPECT_EQ(got.height, 60);
}

}  // namespace
}  // namespace zorvik
