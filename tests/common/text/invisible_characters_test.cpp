#include "common/text/invisible_characters.h"

#include <gtest/gtest.h>

namespace zorvik {
namespace {

// The edges of the ranges, where an off-by-one would show.
TEST(InvisibleCharacters, FormatCharactersAndTheirNeighbours) {
  const struct {
    char32_t code_point;
    bool format;
  } rows[] = {
      {0x00AC, false}, {0x00AD, true},    {0x00AE, false}, {0x05FF, false},  {0x0600, true},
      {0x0605, true},  {0x0606, false},   {0x200A, false}, {0x200B, true},   {0x200F, true},
      {0x2010, false}, {0x2029, false},   {0x202A, true},  {0x202E, true},   {0x202F, false},
      {0x2064, true},  {0x2065, false},   {0x2066, true},  {0x206F, true},   {0xFEFF, true},
      {0xFFFB, true},  {0xFFFC, false},   {0x1343F, true}, {0x13440, false}, {0xE0000, false},
      {0xE0001, true}, {0xE0020, true},   {0xE007F, true}, {0xE0080, false}, {0x0000, false},
      {'a', false},    {0x10FFFF, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<unsigned>(row.code_point));
    EXPECT_EQ(is_format_character(row.code_point), row.format);
  }
  for (char32_t c : {U'\0', U'\x1F', U'\x7F', U'\x85', U'\x9F'})
    EXPECT_TRUE(is_control_character(c)) << static_cast<unsigned>(c);
  for (char32_t c : {U' ', U'~', U'\xA0', U'\u202E'})
    EXPECT_FALSE(is_control_character(c)) << static_cast<unsigned>(c);
}

}  // namespace
}  // namespace zorvik
