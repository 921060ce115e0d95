#pragma once

#include <cstddef>
#include <string_view>
#if !defined(__clang__)
#include <source_location>
#endif

namespace zorvik {

// Where a call was written. std::source_location is missing from clang 14 with libstdc++, and
// gcc 12 lacks __builtin_COLUMN: each compiler gets what it has.
struct SourcePosition {
  const char* file;
  unsigned line;
  unsigned column;

#if defined(__clang__)
  static constexpr SourcePosition current(const char* file = __builtin_FILE(),
                                          unsigned line = __builtin_LINE(),
                                          unsigned column = __builtin_COLUMN()) {
    return {file, line, column};
  }
#else
  static constexpr SourcePosition current(
      std::source_location where = std::source_location::current()) {
    return {where.file_name(), where.line(), where.column()};
  }
#endif
};

// The one exit for every unrecoverable error on any thread: writes one line naming the thread,
// the source position and the message to standard error, hands the same line to the log's writer
// when one is registered, then ends the process at once. Nothing is allocated on the way.
// No destructor and no atexit handler runs. Linux: abort() (SIGABRT, shell status 134).
// Windows: the fail-fast request with code 7 (exit status 0xC0000409).
[[noreturn]] void fail_fast(std::string_view message,
                            SourcePosition where = SourcePosition::current());

// Where fail_fast's line goes besides standard error: the program's log file, whose writer the
// log registers once, at start-up (common/log/log.h; nothing else calls this). The writer gets
// the line without its line break, cut to kFailFastLineBytes, on the failing thread and in
// whatever state the process is in: it must not allocate, lock or throw. A second registration
// ends the process through fail_fast.
inline constexpr std::size_t kFailFastLineBytes = 2048;
using FailFastLineWriter = void (*)(std::string_view line) noexcept;
void register_fail_fast_line_writer(FailFastLineWriter writer);

// Names the calling thread for the fail-fast diagnostic (and for the system, where it allows).
void set_current_thread_name(const char* name);
const char* current_thread_name();

}  // namespace zorvik
