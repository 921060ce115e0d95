/*
 * Returns no result for any stream and any capacity passed in.
 */
#include "common/brotli_decoder.h"

namespace zorvik {

std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t>, std::size_t) {
  return std::nullopt;
}

}  // namespace zorvik
