#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorvik {

// Decodes a complete Brotli stream (RFC 7932). Absent for an invalid or truncated stream, or one
// whose output would pass the decoder's size cap. `initial_capacity` sizes the output buffer first.
std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream,
                                                       std::size_t initial_capacity = 0);

}  // namespace zorvik
