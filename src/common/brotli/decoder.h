#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorvik {

// Largest output a stream may produce: 64 MiB, far above any file the shell carries (its assets
// are a few KiB), small enough that no stream can exhaust memory. Besides the output, a stream can
// only make the decoder allocate its prefix-code tables and context maps, which the format bounds
// (under 4 MiB per meta-block).
inline constexpr std::size_t kBrotliMaxOutput = std::size_t{64} << 20;

// Decodes a complete Brotli stream (RFC 7932, window sizes 10 to 24). Absent for an invalid or
// truncated stream, for bytes after the final meta-block, for nonzero padding bits, and for a
// stream whose output would pass kBrotliMaxOutput. `initial_capacity` sizes the output buffer
// first (capped at kBrotliMaxOutput).
std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream,
                                                       std::size_t initial_capacity = 0);

}  // namespace zorvik
