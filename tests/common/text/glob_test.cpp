#include "common/text/glob.h"

#include <gtest/gtest.h>

namespace zorvik {
namespace {

TEST(GlobPattern, MatchesLabels) {
  struct Row {
    const char* pattern;
    const char* text;
    bool matches;
  };
  const Row rows[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"*", "", true},
      {"*", "anything", true},
      {"ma*", "main", true},
      {"*in", "main", true},
      {"m*i*n", "main", true},
      {"m*x*n", "main", false},
      {"?ain", "main", true},
      {"?ain", "ain", false},
      {"??", "é", false},
      {"?", "é", true},
      {"[mn]ain", "nain", true},
      {"[a-c]x", "bx", true},
      {"[!a-c]x", "bx", false},
      {"[!a-c]x", "dx", true},
      {"[]]", "]", true},
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"a[-]b", "a-b", true},
      {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
  };
  for (const Row& row : rows) {
    auto glob = GlobPattern::compile(row.pattern);
    ASSERT_TRUE(glob) << row.pattern;
    EXPECT_EQ(glob->matches(row.text), row.matches) << row.pattern << " ~ " << row.text;
  }
  for (const char* bad : {"[abc", "a\\", "[z-a]", "[!"})
    EXPECT_FALSE(GlobPattern::compile(bad)) << bad;
}

}  // namespace
}  // namespace zorvik
