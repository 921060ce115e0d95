#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

// Decodes UTF-8 by the WHATWG Encoding Standard's decoder: each maximal ill-formed subpart
// becomes one U+FFFD.
std::vector<char32_t> decode_utf8_lossy(std::string_view bytes);

// The code points of well-formed UTF-8; nothing when any of it is ill-formed.
std::optional<std::u32string> decode_utf8_exactly(std::string_view bytes);

// The same decoding, re-encoded: the result is always well-formed UTF-8.
std::string utf8_lossy(std::string_view bytes);

void append_utf8(char32_t code_point, std::string& out);

}  // namespace zorvik
