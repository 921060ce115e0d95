/*
 * Tests how the data folder's path is chosen and how it is created. `resolve_data_folder` takes an
 * optional base, an optional recorded folder and a default name. The table expects the recorded
 * folder to be used only when it stays inside the base; otherwise the result falls back to base
 * plus the default name, and it is empty when the base is unknown. The creation test builds a
 * temporary tree, then checks that creation makes parent folders, that a repeat call succeeds, and
 * the error text when a path runs through a regular file.
 */
#include "window/data_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

namespace zorvik {
namespace {

namespace fs = std::filesystem;

// An empty `expected` means no folder may be resolved at all; `record_dir` stands for the folder
// named in the record.
struct Case {
  const char* name;
  std::optional<std::string> base;
  std::optional<std::string> record_dir;
  std::optional<std::string> expected;
};

TEST(ResolveDataFolder, FollowsTheRecordOnlyInsideTheBase) {
  const Case cases[] = {
      {"default", "/home/u/.local/share", std::nullopt, "/home/u/.local/share/site.quorin.desktop"},
      {"relative record", "/home/u/.local/share", "cache", "/home/u/.local/share/cache"},
      {"nested relative record", "/home/u/.local/share", "a/b", "/home/u/.local/share/a/b"},
      {"absolute elsewhere", "/home/u/.local/share", "/tmp/x",
       "/home/u/.local/share/site.quorin.desktop"},
      {"absolute inside", "/home/u/.local/share", "/home/u/.local/share/p",
       "/home/u/.local/share/p"},
      {"sibling with a common prefix", "/home/u/.local/share", "/home/u/.local/shared",
       "/home/u/.local/share/site.quorin.desktop"},
      {"climbing out", "/home/u/.local/share", "../../elsewhere",
       "/home/u/.local/share/site.quorin.desktop"},
      {"base with a trailing separator", "/home/u/.local/share/", "cache",
       "/home/u/.local/share/cache"},
      {"unknown base", std::nullopt, std::nullopt, std::nullopt},
      {"unknown base drops the record", std::nullopt, "cache", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = resolve_data_folder(c.base, c.record_dir, "site.quorin.desktop");
    if (c.expected)
      EXPECT_EQ(fs::path(got.value_or("<none>")).lexically_normal(),
                fs::path(*c.expected).lexically_normal())
          << c.name;
    else
      EXPECT_FALSE(got) << c.name;
  }
}

TEST(CreateDataFolder, CreatesParentsIsIdempotentAndReportsTheFileSystemError) {
  // The process id keeps runs of this test apart, and `remove_all` clears anything a crashed run
  // left.
  auto root = fs::temp_directory_path() / ("zorvik-data-folder-" + std::to_string(::getpid()));
  fs::remove_all(root);
  auto folder = root / "a" / "b" / "site.quorin.desktop";
  ASSERT_TRUE(create_data_folder(folder.string()).ok());
  EXPECT_TRUE(fs::is_directory(folder));
  // Calling it again on the existing folder, with a trailing separator, must still succeed.
  EXPECT_TRUE(create_data_folder(folder.string() + "/").ok());

  // A regular file blocks two ways: a folder under it, and a folder in its place.
  std::ofstream(root / "file") << "x";
  auto blocked = create_data_folder((root / "file" / "sub").string());
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().message, "Not a directory (os error 20)");
  auto over_a_file = create_data_folder((root / "file").string());
  ASSERT_FALSE(over_a_file.ok());
  EXPECT_EQ(over_a_file.error().message, "Not a directory (os error 20)");
  fs::remove_all(root);
}

}  // namespace
}  // namespace zorvik
