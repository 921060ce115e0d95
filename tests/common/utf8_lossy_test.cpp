#include "common/utf8_lossy.h"

#include <gtest/gtest.h>

namespace zorvik {
namespace {

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpart) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {"plain ascii", "plain ascii"},
      {"\xE6\xAD\xA3\xE5\x9C\xA8 \xE2\x80\xA6", "\xE6\xAD\xA3\xE5\x9C\xA8 \xE2\x80\xA6"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a" + fffd + "b"},
      {"\x80\x80", fffd + fffd},                        // lone continuations, one each
      {"\xC0\xAF", fffd + fffd},                        // overlong lead is invalid by itself
      {"\xE0\x80\xAF", fffd + fffd + fffd},             // overlong three-byte form
      {"\xED\xA0\x80", fffd + fffd + fffd},             // surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"\xE2\x82", fffd},                               // truncated: one replacement
      {"\xE2\x82x", fffd + "x"},
      {"\xF0\x9F\x98", fffd},
      {"\xF0\x9F\x98\xF0\x9F\x98\x80", fffd + "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(utf8_lossy(c.input), c.expected) << testing::PrintToString(c.input);
}

}  // namespace
}  // namespace zorvik
