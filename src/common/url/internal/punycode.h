#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorvik {

// Punycode (RFC 3492) for one domain label, without the "xn--" prefix.
// Both return nothing on malformed input or on overflow.
std::optional<std::u32string> punycode_decode(std::string_view input);
std::optional<std::string> punycode_encode(std::u32string_view input);

}  // namespace zorvik
