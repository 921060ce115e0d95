#pragma once

#include <cstdint>
#include <span>

#include "common/system/expected.h"

namespace zorvik {

// Fills `out` from the operating system's cryptographic random source (getrandom on Linux,
// BCryptGenRandom with the system-preferred generator on Windows).
Expected<void> fill_os_random(std::span<std::uint8_t> out);

}  // namespace zorvik
