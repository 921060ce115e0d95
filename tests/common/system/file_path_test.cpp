#include "common/system/file_path.h"

#include <gtest/gtest.h>

namespace zorvik {
namespace {

constexpr PathStyle kPosix = PathStyle::Posix;
constexpr PathStyle kWindows = PathStyle::Windows;

TEST(FilePath, JoinsWithOneSeparatorAndKeepsAnAbsoluteSecondPart) {
  struct Row {
    PathStyle style;
    const char *base, *relative, *joined;
  };
  const Row rows[] = {
      {kPosix, "/home/u/.local/share", "cache", "/home/u/.local/share/cache"},
      {kPosix, "/home/u/.local/share/", "a/b", "/home/u/.local/share/a/b"},
      {kPosix, "/home/u", "/tmp/x", "/tmp/x"},
      {kPosix, "", "rel", "rel"},
      {kPosix, "/a", "C:\\x", "/a/C:\\x"},
      {kWindows, "C:\\Users\\u\\AppData\\Local", "site.quorin.desktop",
       "C:\\Users\\u\\AppData\\Local\\site.quorin.desktop"},
      {kWindows, "C:\\Users\\u\\", "x/y", "C:\\Users\\u\\x/y"},
      {kWindows, "C:/Users/u/", "x", "C:/Users/u/x"},
      {kWindows, "C:\\Users", "D:\\x", "D:\\x"},
      {kWindows, "C:\\Users", "D:x", "D:x"},
      {kWindows, "C:\\Users", "\\x", "\\x"},
      {kWindows, "C:\\Users", "\\\\server\\share", "\\\\server\\share"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(join_path(row.base, row.relative, row.style), row.joined)
        << row.base << " + " << row.relative;
}

TEST(FilePath, ParentDropsTheLastComponentAndKeepsTheRoot) {
  struct Row {
    PathStyle style;
    const char *path, *parent;
  };
  const Row rows[] = {
      {kPosix, "/usr/bin/zorvik", "/usr/bin"},
      {kPosix, "/zorvik", "/"},
      {kPosix, "/", "/"},
      {kPosix, "zorvik", ""},
      {kPosix, "/a/b/", "/a"},
      {kPosix, "/a//b", "/a"},
      {kWindows, "C:\\Program Files\\Zorvik\\zorvik.exe", "C:\\Program Files\\Zorvik"},
      {kWindows, "C:\\zorvik.exe", "C:\\"},
      {kWindows, "C:\\", "C:\\"},
      {kWindows, "C:/a/b", "C:/a"},
      {kWindows, "\\\\server\\share\\z.exe", "\\\\server\\share"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(parent_path(row.path, row.style), row.parent) << row.path;
}

TEST(FilePath, InsideComparesWholeComponentsAfterDotsAreResolved) {
  struct Row {
    PathStyle style;
    const char *candidate, *base;
    bool inside;
  };
  const Row rows[] = {
      {kPosix, "/a/b", "/a", true},
      {kPosix, "/a", "/a", true},
      {kPosix, "/a/", "/a", true},
      {kPosix, "/a/./b/../c", "/a/", true},
      {kPosix, "/a/bc", "/a/b", false},
      {kPosix, "/a/../b", "/a", false},
      {kPosix, "/a/b/../../..", "/a", false},
      {kPosix, "/../a/x", "/a", true},  // ".." at the root stays at the root
      {kPosix, "a/x", "/a", false},
      {kPosix, "../a/x", "a", false},
      {kWindows, "C:\\Users\\u\\x", "C:\\Users\\u", true},
      {kWindows, "C:/Users/u/x", "C:\\Users\\u\\", true},
      {kWindows, "C:\\Users\\u\\..\\v", "C:\\Users\\u", false},
      {kWindows, "D:\\Users\\u\\x", "C:\\Users\\u", false},
      {kWindows, "\\Users\\u\\x", "C:\\Users\\u", false},
      {kWindows, "C:Users\\u\\x", "C:\\Users\\u", false},
      {kWindows, "\\\\server\\share\\x", "\\\\server\\share", true},
      {kWindows, "\\\\other\\share\\x", "\\\\server\\share", false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(path_is_inside(row.candidate, row.base, row.style), row.inside)
        << row.candidate << " in " << row.base;
}

}  // namespace
}  // namespace zorvik
