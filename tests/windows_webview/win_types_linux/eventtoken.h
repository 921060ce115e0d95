/*
 * Gives EventRegistrationToken a single 64-bit field, so the token is 8 bytes.
 */
#pragma once
#include <cstdint>
struct EventRegistrationToken {
  std::int64_t value;
};
