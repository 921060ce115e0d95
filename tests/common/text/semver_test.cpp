#include "common/text/semver.h"

#include <gtest/gtest.h>

namespace zorvik {
namespace {

struct ValidCase {
  const char* text;
  std::uint64_t major, minor, patch;
  std::vector<std::string> pre_release, build_metadata;
};

TEST(SemanticVersion, ParsesValidVersionsAndRoundTrips) {
  const ValidCase cases[] = {
      {"0.1.0", 0, 1, 0, {}, {}},
      {"1.2.3", 1, 2, 3, {}, {}},
      {"10.20.30", 10, 20, 30, {}, {}},
      {"1.0.0-alpha", 1, 0, 0, {"alpha"}, {}},
      {"1.0.0-alpha.1", 1, 0, 0, {"alpha", "1"}, {}},
      {"1.0.0-0.3.7", 1, 0, 0, {"0", "3", "7"}, {}},
      {"1.0.0-x.7.z.92", 1, 0, 0, {"x", "7", "z", "92"}, {}},
      {"1.0.0-x-y-z.--", 1, 0, 0, {"x-y-z", "--"}, {}},
      {"1.0.0-0alpha.01a", 1, 0, 0, {"0alpha", "01a"}, {}},
      {"1.0.0+20130313144700", 1, 0, 0, {}, {"20130313144700"}},
      {"1.0.0-beta+exp.sha.5114f85", 1, 0, 0, {"beta"}, {"exp", "sha", "5114f85"}},
      {"1.0.0+001", 1, 0, 0, {}, {"001"}},
      {"1.0.0-rc.1+build.1-x", 1, 0, 0, {"rc", "1"}, {"build", "1-x"}},
      {"18446744073709551615.0.0", 18446744073709551615u, 0, 0, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = SemanticVersion::parse(c.text);
    ASSERT_TRUE(v.ok()) << v.error().message;
    EXPECT_EQ(v->major, c.major);
    EXPECT_EQ(v->minor, c.minor);
    EXPECT_EQ(v->patch, c.patch);
    EXPECT_EQ(v->pre_release, c.pre_release);
    EXPECT_EQ(v->build_metadata, c.build_metadata);
    EXPECT_EQ(v->to_string(), c.text);
  }
}

TEST(SemanticVersion, RejectsEverythingElse) {
  const char* cases[] = {
      "",
      "1",
      "1.2",
      "1.2.3.4",
      "01.2.3",
      "1.02.3",
      "1.2.03",
      "v1.2.3",
      " 1.2.3",
      "1.2.3 ",
      "1.2.-3",
      "+1.2.3",
      "1.2.3-",
      "1.2.3+",
      "1.2.3-a..b",
      "1.2.3-01",
      "1.2.3-a.00",
      "1.2.3+a..b",
      "1.2.3-a_b",
      "1.2.3+é",
      "1..3",
      "1.2.3-+x",
      "a.b.c",
      "18446744073709551616.0.0",
      "1.2.3-a+b+c",
      "1.2.3+.x",
      "1.2.3-.a",
  };
  for (const char* text : cases) {
    EXPECT_FALSE(SemanticVersion::parse(text).ok()) << text;
  }
}

}  // namespace
}  // namespace zorvik
