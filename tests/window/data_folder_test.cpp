#include "window/data_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

namespace zorvik {
namespace {

namespace fs = std::filesystem;

struct Case {
  const char* name;
  std::optional<fs::path> base;
  std::optional<std::string> record_dir;
  std::optional<fs::path> expected;
};

TEST(ResolveDataFolder, FollowsTheRecordOnlyInsideTheBase) {
  const Case cases[] = {
      {"default", fs::path("/home/u/.local/share"), std::nullopt,
       fs::path("/home/u/.local/share/site.quorin.desktop")},
      {"relative record", fs::path("/home/u/.local/share"), "cache",
       fs::path("/home/u/.local/share/cache")},
      {"nested relative record", fs::path("/home/u/.local/share"), "a/b",
       fs::path("/home/u/.local/share/a/b")},
      {"absolute elsewhere", fs::path("/home/u/.local/share"), "/tmp/x",
       fs::path("/home/u/.local/share/site.quorin.desktop")},
      {"absolute inside", fs::path("/home/u/.local/share"), "/home/u/.local/share/p",
       fs::path("/home/u/.local/share/p")},
      {"sibling with a common prefix", fs::path("/home/u/.local/share"), "/home/u/.local/shared",
       fs::path("/home/u/.local/share/site.quorin.desktop")},
      {"climbing out", fs::path("/home/u/.local/share"), "../../elsewhere",
       fs::path("/home/u/.local/share/site.quorin.desktop")},
      {"base with a trailing separator", fs::path("/home/u/.local/share/"), "cache",
       fs::path("/home/u/.local/share/cache")},
      {"unknown base", std::nullopt, std::nullopt, std::nullopt},
      {"unknown base drops the record", std::nullopt, "cache", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = resolve_data_folder(c.base, c.record_dir, "site.quorin.desktop");
    if (c.expected)
      EXPECT_EQ(got.value_or("<none>").lexically_normal(), c.expected->lexically_normal())
          << c.name;
    else
      EXPECT_FALSE(got) << c.name;
  }
}

TEST(CreateDataFolder, CreatesParentsIsIdempotentAndReportsTheFileSystemError) {
  auto root = fs::temp_directory_path() / ("zorvik-data-folder-" + std::to_string(::getpid()));
  fs::remove_all(root);
  auto folder = root / "a" / "b" / "site.quorin.desktop";
  ASSERT_TRUE(create_data_folder(folder).ok());
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(create_data_folder(folder).ok());

  std::ofstream(root / "file") << "x";
  auto blocked = create_data_folder(root / "file" / "sub");
  ASSERT_FALSE(blocked.ok());
  EXPECT_FALSE(blocked.error().message.empty());
  fs::remove_all(root);
}

}  // namespace
}  // namespace zorvik
