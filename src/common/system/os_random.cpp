/*
 * A buffer is filled from the system's cryptographic generator, looping until every byte is
 * written; a failure becomes an error text.
 */
#include "common/system/os_random.h"

#include <string>

#ifdef _WIN32
#include <windows.h>
#include <cstdio>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>
#else
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#endif

namespace zorvik {

#ifdef _WIN32

Expected<void> fill_os_random(std::span<std::uint8_t> out) {
  while (!out.empty()) {
    // The length parameter is 32-bit.
    const ULONG chunk = out.size() > 0x40000000u ? 0x40000000u : static_cast<ULONG>(out.size());
    const NTSTATUS status =
        BCryptGenRandom(nullptr, out.data(), chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    // NTSTATUS failure codes have the high bit set, so they compare as negative.
    if (status < 0) {
      char text[64];
      snprintf(text, sizeof text, "BCryptGenRandom failed with status 0x%08lX",
               static_cast<unsigned long>(status));
      return make_error(text);
    }
    out = out.subspan(chunk);
  }
  return {};
}

#else

Expected<void> fill_os_random(std::span<std::uint8_t> out) {
  while (!out.empty()) {
    // getrandom may return fewer bytes than asked for, so the loop goes on from where it stopped
    // and retries after EINTR.
    const ssize_t got = getrandom(out.data(), out.size(), 0);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return make_error(std::string("getrandom failed: ") + std::strerror(errno));
    }
    out = out.subspan(static_cast<std::size_t>(got));
  }
  return {};
}

#endif

}  // namespace zorvik
