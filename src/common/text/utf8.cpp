/*
 * Decodes UTF-8 with one state machine that reports each code point and each ill-formed subpart
 * through two callbacks. Three wrappers choose what to do with them: collect code points with
 * U+FFFD for each bad subpart, give up on any bad subpart, or re-encode through append_utf8. The
 * decoder keeps its state in locals, so each call stands alone.
 */
#include "common/text/utf8.h"

namespace zorvik {

namespace {

// Calls `emit` with each code point and `ill_formed` in place of each maximal ill-formed subpart.
template <class Emit, class IllFormed>
void decode(std::string_view bytes, Emit emit, IllFormed ill_formed) {
  // needed is how many continuation bytes the lead byte asks for, seen how many have arrived, and
  // cp gathers their payload bits.
  int needed = 0, seen = 0;
  char32_t cp = 0;
  // The allowed range for the next continuation byte; it is narrowed only for the byte after E0,
  // ED, F0 or F4, which rules out overlong forms, surrogates and values above U+10FFFF.
  unsigned char lower = 0x80, upper = 0xBF;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (needed == 0) {
      ++i;
      if (b < 0x80) {
        emit(b);
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed = 1, cp = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        if (b == 0xE0)
          lower = 0xA0;
        // Example: ED A0 80 gives three U+FFFD, because A0 exceeds 9F and then A0 and 80 are each
        // read as stray lead bytes.
        if (b == 0xED)
          upper = 0x9F;
        needed = 2, cp = b & 0x0F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0)
          lower = 0x90;
        if (b == 0xF4)
          upper = 0x8F;
        needed = 3, cp = b & 0x07;
      } else {
        ill_formed();
      }
      continue;
    }
    if (b < lower || b > upper) {
      // The byte starts afresh; only the sequence so far is ill-formed.
      needed = seen = 0, cp = 0, lower = 0x80, upper = 0xBF;
      ill_formed();
      // No ++i here, so the offending byte is read again as a possible lead byte.
      continue;
    }
    ++i;
    lower = 0x80, upper = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    if (++seen == needed) {
      emit(cp);
      needed = seen = 0, cp = 0;
    }
  }
  // A sequence cut short by the end of input is one more ill-formed subpart.
  if (needed != 0)
    ill_formed();
}

}  // namespace

// Chooses the length by range, e.g. U+20AC gives E2 82 AC; the output is well-formed only for
// scalar values up to U+10FFFF.
void append_utf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::vector<char32_t> decode_utf8_lossy(std::string_view bytes) {
  std::vector<char32_t> out;
  // Each byte yields at most one code point or U+FFFD, so the byte count bounds the output.
  out.reserve(bytes.size());
  decode(
      bytes, [&](char32_t c) { out.push_back(c); }, [&] { out.push_back(0xFFFD); });
  return out;
}

std::optional<std::u32string> decode_utf8_exactly(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  bool well_formed = true;
  decode(
      bytes, [&](char32_t c) { out += c; }, [&] { well_formed = false; });
  if (!well_formed)
    return std::nullopt;
  return out;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  decode(
      bytes, [&](char32_t c) { append_utf8(c, out); }, [&] { append_utf8(0xFFFD, out); });
  return out;
}

}  // namespace zorvik
