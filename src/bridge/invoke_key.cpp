/*
 * Makes the per-run invoke key by drawing 16 random bytes from the operating system and encoding
 * them as Z85 text, and ends the process if either step fails.
 */
#include "bridge/invoke_key.h"

#include "common/system/fail_fast.h"
#include "common/system/os_random.h"
#include "common/text/z85.h"

namespace zorvik {

std::string invoke_key_from_bytes(const std::array<std::uint8_t, kInvokeKeyBytes>& bytes) {
  auto key = z85_encode(bytes);
  if (!key)
    fail_fast(key.error().message);
  return std::move(*key);
}

std::string generate_invoke_key() {
  std::array<std::uint8_t, kInvokeKeyBytes> bytes{};
  if (auto drawn = fill_os_random(bytes); !drawn)
    fail_fast("failed to draw the invoke key: " + drawn.error().message);
  return invoke_key_from_bytes(bytes);
}

// Differing lengths return early. Equal lengths XOR every byte into one accumulator with no early
// exit.
bool invoke_keys_equal(std::string_view presented, std::string_view expected) {
  if (presented.size() != expected.size())
    return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i)
    difference |= static_cast<unsigned char>(presented[i] ^ expected[i]);
  return difference == 0;
}

}  // namespace zorvik
