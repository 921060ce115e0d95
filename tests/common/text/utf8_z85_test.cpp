#include <gtest/gtest.h>

#include "common/text/utf8.h"
#include "common/text/z85.h"

namespace zorvik {
namespace {

TEST(Utf8Lossy, ReplacesEachMaximalIllFormedSubpart) {
  const std::string r = "\xEF\xBF\xBD";
  struct Row {
    std::string input, output;
  };
  const Row rows[] = {
      {"plain", "plain"},
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xFF", r},
      {"\xE2\x82", r},
      {"\xE2\x82x", r + "x"},
      {"\xC0\xAF", r + r},
      {"\xED\xA0\x80", r + r + r},  // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},
      {"\xF0\x9F\x98", r},
      {"a\x80"
       "b",
       "a" + r + "b"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(utf8_lossy(row.input), row.output);
}

TEST(Z85, EncodesTheRfcVectorAndRejectsPartialWords) {
  const std::uint8_t hello[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  auto text = z85_encode(hello);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "HelloWorld");
  EXPECT_FALSE(z85_encode(std::span(hello, 5)));
}

}  // namespace
}  // namespace zorvik
