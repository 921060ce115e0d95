#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/system/expected.h"

namespace zorvik {

// Z85 (ZeroMQ RFC 32): each big-endian 4-byte word becomes five base-85 digits, most
// significant first. The input length must be a multiple of four.
Expected<std::string> z85_encode(std::span<const std::uint8_t> bytes);

}  // namespace zorvik
