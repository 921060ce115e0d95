/*
 * Percent-encodes and percent-decodes byte strings, deciding each byte by looking it up in one of
 * the percent-encode sets.
 */
#include "common/url/percent_encoding.h"

namespace zorvik {
int hex_digit_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Bytes below 0x20 or above 0x7E are in every set, so each byte of a multi-byte UTF-8 sequence is
// encoded separately. The fallthroughs make kComponent include kUserinfo and kUserinfo include
// kPath, while kSpecialQuery adds only the apostrophe to kQuery.
bool in_percent_encode_set(unsigned char b, PercentEncodeSet set) {
  if (b < 0x20 || b > 0x7e)
    return true;
  switch (set) {
    case PercentEncodeSet::kC0Control:
      return false;
    case PercentEncodeSet::kFragment:
      return b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
    case PercentEncodeSet::kSpecialQuery:
      if (b == '\'')
        return true;
      [[fallthrough]];
    case PercentEncodeSet::kQuery:
      return b == ' ' || b == '"' || b == '#' || b == '<' || b == '>';
    case PercentEncodeSet::kComponent:
      if (b == '$' || b == '%' || b == '&' || b == '+' || b == ',')
        return true;
      [[fallthrough]];
    case PercentEncodeSet::kUserinfo:
      if (b == '/' || b == ':' || b == ';' || b == '=' || b == '@' || (b >= '[' && b <= '^') ||
          b == '|') {
        return true;
      }
      [[fallthrough]];
    case PercentEncodeSet::kPath:
      return b == ' ' || b == '"' || b == '#' || b == '<' || b == '>' || b == '?' || b == '^' ||
             b == '`' || b == '{' || b == '}';
  }
  // Reached only for a value outside the enumerators, and such a byte is encoded.
  return true;
}

void percent_encode_append(std::string_view bytes, PercentEncodeSet set, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (in_percent_encode_set(b, set)) {
      out += '%';
      // High nibble, then low nibble, in uppercase: the byte 0xC3 becomes "%C3".
      out += kHex[b >> 4];
      out += kHex[b & 0xf];
    } else {
      out += c;
    }
  }
}

std::string percent_encode(std::string_view bytes, PercentEncodeSet set) {
  std::string out;
  out.reserve(bytes.size());
  percent_encode_append(bytes, set, out);
  return out;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // Two bytes must follow the "%", so "%4" at the end is copied unchanged, just like "%zz".
    if (input[i] == '%' && i + 2 < input.size()) {
      int hi = hex_digit_value(input[i + 1]);
      int lo = hex_digit_value(input[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += input[i];
  }
  return out;
}

}  // namespace zorvik
