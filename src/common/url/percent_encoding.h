#pragma once

#include <string>
#include <string_view>

namespace zorvik {

// The WHATWG URL Standard's percent-encode sets, each a superset of the one before it
// (except kSpecialQuery, which extends kQuery).
enum class PercentEncodeSet {
  kC0Control,
  kFragment,
  kQuery,
  kSpecialQuery,
  kPath,
  kUserinfo,
  kComponent,
};

bool in_percent_encode_set(unsigned char byte, PercentEncodeSet set);

// Appends `bytes` to `out`, percent-encoding every byte in `set` (bytes are taken as UTF-8).
void percent_encode_append(std::string_view bytes, PercentEncodeSet set, std::string& out);
std::string percent_encode(std::string_view bytes, PercentEncodeSet set);

// The value of one hexadecimal digit (either case), or -1.
int hex_digit_value(char c);

// Percent-decodes to bytes: "%" followed by two hex digits becomes that byte; anything else,
// including a "%" without two hex digits, is kept as it is.
std::string percent_decode(std::string_view input);

}  // namespace zorvik
