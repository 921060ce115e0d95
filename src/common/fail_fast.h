#pragma once

#include <source_location>
#include <string_view>

namespace zorvik {

// The one exit for every unrecoverable error on any thread: writes one line naming the thread,
// the source position and the message to standard error, then ends the process at once.
// No destructor and no atexit handler runs. Linux: abort() (SIGABRT, shell status 134).
// Windows: the fail-fast request with code 7 (exit status 0xC0000409).
[[noreturn]] void fail_fast(std::string_view message,
                            std::source_location where = std::source_location::current());

// Names the calling thread for the fail-fast diagnostic (and for the system, where it allows).
void set_current_thread_name(const char* name);
const char* current_thread_name();

}  // namespace zorvik
