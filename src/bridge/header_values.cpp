/*
 * Small checks on header values: a printable-ASCII test, a strict unsigned 32-bit decimal parser,
 * and a case-insensitive lookup that returns a pointer into the given vector or null.
 */
#include "bridge/header_values.h"

namespace zorvik {

bool is_printable_ascii(std::string_view value) {
  for (char c : value) {
    const auto b = static_cast<unsigned char>(c);
    if (b != '\t' && (b < 0x20 || b > 0x7E))
      return false;
  }
  return true;
}

std::optional<std::uint32_t> parse_u32_decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+')
    text.remove_prefix(1);
  if (text.empty())
    return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    // Accumulates in 64 bits and stops at the first step past 0xFFFFFFFF. So "4294967295" parses,
    // while "4294967296" or a longer run of digits is rejected before the sum can overflow.
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFu)
      return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

const std::string* find_header(const std::vector<HttpHeader>& headers, std::string_view name) {
  for (const auto& h : headers)
    if (ascii_iequals(h.name, name))
      return &h.value;
  return nullptr;
}

}  // namespace zorvik
