#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zorvik {

// Reads bytes as UTF-8, replacing each maximal invalid subpart with U+FFFD (as the WHATWG
// Encoding Standard's UTF-8 decoder does). Valid input comes back unchanged.
std::string utf8_lossy(std::span<const std::uint8_t> bytes);
std::string utf8_lossy(std::string_view bytes);

}  // namespace zorvik
