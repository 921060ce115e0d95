#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/system/os_random.h"

namespace zorvik {
namespace {

TEST(OsRandom, FillsTheWholeBuffer) {
  std::vector<std::uint8_t> a(4096, 0), b(4096, 0);
  ASSERT_TRUE(fill_os_random(a));
  ASSERT_TRUE(fill_os_random(b));
  EXPECT_NE(a, b);
  // A 4 KiB draw left zero at its end would show a short fill.
  EXPECT_NE(std::vector<std::uint8_t>(a.end() - 64, a.end()), std::vector<std::uint8_t>(64, 0));
}

}  // namespace
}  // namespace zorvik
