#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorvik {

inline constexpr std::size_t kInvokeKeyBytes = 16;
inline constexpr std::size_t kInvokeKeyLength = 20;

// The key's text for 16 random bytes: four big-endian words in Z85.
std::string invoke_key_from_bytes(const std::array<std::uint8_t, kInvokeKeyBytes>& bytes);

// Draws the per-run invoke key from the operating system's cryptographic source; a failure of
// that source ends the process through fail_fast.
std::string generate_invoke_key();

// Equality that takes the same time wherever the texts differ.
bool invoke_keys_equal(std::string_view presented, std::string_view expected);

}  // namespace zorvik
