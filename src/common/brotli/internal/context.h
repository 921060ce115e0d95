/*
 * Builds at compile time the lookup that turns the last two output bytes into a literal context
 * id, with one 512-entry row per context mode; entries that no branch sets stay zero, so in modes
 * 0 and 1 the older byte adds nothing.
 */
#pragma once

#include <array>
#include <cstdint>

namespace zorvik::brotli {

// Literal context lookup (RFC 7932 section 7.1): for context mode m, the context id is
// kContextLookup[m][p1] | kContextLookup[m][256 + p2] with p1, p2 the last two bytes.
using ContextTable = std::array<std::array<std::uint8_t, 512>, 4>;
constexpr ContextTable make_context_lookup() {
  // In mode 2, ASCII bytes take their classes from these two tables; bytes from 128 up are classed
  // by arithmetic below.
  constexpr std::array<std::uint8_t, 128> kUtf8Last = {
      0,  0,  0,  0,  0,  0,  0,  0,  0,  4,  4,  0,  0,  4,  0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  8,  12, 16, 12, 12, 20, 12, 16, 24, 28, 12, 12,
      32, 12, 36, 12, 44, 44, 44, 44, 44, 44, 44, 44, 44, 44, 32, 32, 24, 40, 28, 12, 12, 48,
      52, 52, 52, 48, 52, 52, 52, 48, 52, 52, 52, 52, 52, 48, 52, 52, 52, 52, 52, 48, 52, 52,
      52, 52, 52, 24, 12, 28, 12, 12, 12, 56, 60, 60, 60, 56, 60, 60, 60, 56, 60, 60, 60, 60,
      60, 56, 60, 60, 60, 60, 60, 56, 60, 60, 60, 60, 60, 24, 12, 28, 12, 0};
  constexpr std::array<std::uint8_t, 128> kUtf8SecondLast = {
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2,
      2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
      2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 3, 3, 3, 3, 3, 3, 3,
      3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 1, 1, 1, 1, 0};
  ContextTable table{};
  for (unsigned b = 0; b < 256; ++b) {
    // Mode 0 keeps the low six bits and mode 1 the high six, so each yields 0..63 from the newer
    // byte alone.
    table[0][b] = static_cast<std::uint8_t>(b & 0x3F);
    table[1][b] = static_cast<std::uint8_t>(b >> 2);
    if (b < 128) {
      table[2][b] = kUtf8Last[b];
      table[2][256 + b] = kUtf8SecondLast[b];
    } else if (b < 192) {
      // For bytes 128..191 the id depends only on the low bit, and their second-half entry stays
      // zero.
      table[2][b] = static_cast<std::uint8_t>(b & 1);
    } else {
      table[2][b] = static_cast<std::uint8_t>(2 + (b & 1));
      table[2][256 + b] = b < 224 ? 0 : 2;
    }
    // Sign-class bands: for example, 200 falls in 192..239 and gets 5, and only 255 gets 7.
    const std::uint8_t sign = b == 0    ? 0
                              : b < 16  ? 1
                              : b < 64  ? 2
                              : b < 128 ? 3
                              : b < 192 ? 4
                              : b < 240 ? 5
                              : b < 255 ? 6
                                        : 7;
    // Shifting the newer byte's class left by three keeps it clear of the older byte's, so the OR
    // gives 0..63; for p1 = 200 and p2 = 0 the id is 5 << 3 = 40.
    table[3][b] = static_cast<std::uint8_t>(sign << 3);
    table[3][256 + b] = sign;
  }
  return table;
}
inline constexpr ContextTable kContextLookup = make_context_lookup();

}  // namespace zorvik::brotli
