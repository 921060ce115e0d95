#include "common/system/fail_fast.h"

#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace zorvik {
namespace {

thread_local const char* g_thread_name = nullptr;

// Writes without allocating: the process may be out of memory or its heap may be broken.
void write_stderr(std::string_view text) {
#ifdef _WIN32
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err == nullptr || err == INVALID_HANDLE_VALUE)
    return;
  DWORD written = 0;
  while (!text.empty()) {
    if (!WriteFile(err, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written == 0)
      return;
    text.remove_prefix(written);
  }
#else
  while (!text.empty()) {
    ssize_t n = ::write(2, text.data(), text.size());
    if (n <= 0)
      return;
    text.remove_prefix(static_cast<size_t>(n));
  }
#endif
}

void write_number(unsigned long value) {
  char digits[24];
  size_t at = sizeof digits;
  do {
    digits[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 && at > 0);
  write_stderr(std::string_view(digits + at, sizeof digits - at));
}

}  // namespace

void set_current_thread_name(const char* name) {
  g_thread_name = name;
}

const char* current_thread_name() {
  return g_thread_name ? g_thread_name : "<unnamed>";
}

[[noreturn]] void fail_fast(std::string_view message, SourcePosition where) {
  write_stderr("thread '");
  write_stderr(current_thread_name());
  write_stderr("' failed at ");
  write_stderr(where.file);
  write_stderr(":");
  write_number(where.line);
  write_stderr(":");
  write_number(where.column);
  write_stderr(": ");
  write_stderr(message);
  write_stderr("\n");
#ifdef _WIN32
  // The fail-fast request, code 7 (FAST_FAIL_FATAL_APP_EXIT); mingw has no __fastfail.
  __asm__ volatile("int $0x29" : : "c"(7) : "memory");
  TerminateProcess(GetCurrentProcess(), 0xC0000409u);
#endif
  std::abort();
}

}  // namespace zorvik
