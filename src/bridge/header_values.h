#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/http/message.h"

namespace zorvik {

// Every byte is a tab or lies in 0x20..0x7E.
bool is_printable_ascii(std::string_view value);

// An unsigned 32-bit decimal: digits only, one leading "+" allowed, no other sign or space.
std::optional<std::uint32_t> parse_u32_decimal(std::string_view text);

// First header of that name, compared without regard to ASCII case.
const std::string* find_header(const std::vector<HttpHeader>& headers, std::string_view name);

}  // namespace zorvik
