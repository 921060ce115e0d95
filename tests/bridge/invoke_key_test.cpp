/*
 * Checks the invoke key helpers. Sixteen bytes become twenty Z85 characters, five per 32-bit word.
 * Generated keys have that length and alphabet, and comparison requires equal length and equal
 * bytes.
 */
#include "bridge/invoke_key.h"

#include <gtest/gtest.h>

#include <set>

namespace zorvik {
namespace {

constexpr std::string_view kZ85Alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

TEST(InvokeKey, IsFourBigEndianWordsInZ85) {
  // The ZeroMQ RFC 32 test vector, twice.
  EXPECT_EQ(invoke_key_from_bytes({0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B, 0x86, 0x4F, 0xD2,
                                   0x6F, 0xB5, 0x59, 0xF7, 0x5B}),
            "HelloWorldHelloWorld");
  EXPECT_EQ(invoke_key_from_bytes({}), "00000000000000000000");
  std::array<std::uint8_t, 16> ones;
  ones.fill(0xFF);
  // Each all-ones word encodes to the same five characters, so the key is one group repeated four
  // times.
  EXPECT_EQ(invoke_key_from_bytes(ones), "%nSc0%nSc0%nSc0%nSc0");
}

TEST(InvokeKey, IsDrawnAfreshFromTheSystemSource) {
  std::set<std::string> keys;
  for (int i = 0; i < 8; ++i) {
    const std::string key = generate_invoke_key();
    ASSERT_EQ(key.size(), kInvokeKeyLength);
    EXPECT_EQ(key.find_first_not_of(kZ85Alphabet), std::string::npos) << key;
    keys.insert(key);
  }
  // Eight draws must give eight distinct keys, because the set drops duplicates.
  EXPECT_EQ(keys.size(), 8u);
}

TEST(InvokeKey, ComparesExactly) {
  EXPECT_TRUE(invoke_keys_equal("abc", "abc"));
  EXPECT_FALSE(invoke_keys_equal("abd", "abc"));
  EXPECT_FALSE(invoke_keys_equal("ab", "abc"));
  EXPECT_FALSE(invoke_keys_equal("abcd", "abc"));
  EXPECT_FALSE(invoke_keys_equal("ABC", "abc"));
}

}  // namespace
}  // namespace zorvik
