/*
 * Decodes UTF-8 in one forward pass, copying each complete valid sequence byte for byte and
 * emitting one U+FFFD (the three bytes in `replacement`) for each lead byte that cannot start a
 * sequence or each sequence that breaks off; the string_view overload reads its characters as
 * bytes and forwards.
 */
#include "common/utf8_lossy.h"

namespace zorvik {

std::string utf8_lossy(std::span<const std::uint8_t> bytes) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t lead = bytes[i];
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    // Continuation count and the allowed range of the first continuation byte (Unicode
    // Table 3-7): excludes overlong forms, surrogates and code points above U+10FFFF.
    int needed = 0;
    // These bounds hold only for the first continuation byte; the loop below resets them to
    // 0x80–0xBF after it.
    std::uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
    } else if (lead == 0xE0) {
      needed = 2, low = 0xA0;
    } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
      needed = 2;
    } else if (lead == 0xED) {
      needed = 2, high = 0x9F;
    } else if (lead == 0xF0) {
      needed = 3, low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
      needed = 3;
    } else if (lead == 0xF4) {
      needed = 3, high = 0x8F;
    } else {
      // Bytes 0x80–0xC1 and 0xF5–0xFF cannot lead a sequence, so each one becomes its own U+FFFD.
      out += replacement;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    int seen = 0;
    while (seen < needed && j < n && bytes[j] >= low && bytes[j] <= high) {
      ++j, ++seen;
      low = 0x80, high = 0xBF;
    }
    if (seen == needed) {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), j - i);
    } else {
      out += replacement;
    }
    // On a break, j stays on the byte that failed, so that byte is read again as a lead: E2 82 41
    // gives U+FFFD then "A".
    i = j;
  }
  return out;
}

std::string utf8_lossy(std::string_view bytes) {
  return utf8_lossy(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace zorvik
