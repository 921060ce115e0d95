#pragma once

#include <utility>

#include "common/system/fail_fast.h"

// An exception that nobody catches is an unrecoverable error like any other: it ends the process
// through fail_fast, never through the runtime's default terminate handler (which names neither
// the thread nor a position and, on Windows, exits with status 3).
//
//   int main() {
//     zorvik::install_terminate_handler();
//     return zorvik::run_guarded([] { return run(); });
//   }

namespace zorvik {

// Makes std::terminate end the process through fail_fast with the active exception's text:
// an exception that found no handler, one thrown out of a noexcept function, a joinable
// std::thread destroyed. Installed once, first thing in main; later calls change nothing.
void install_terminate_handler();

// Ends the process through fail_fast with "uncaught exception: " and the text of the exception
// being handled (its what(), or "unknown exception"), naming the calling thread and `where`.
// Call only from inside a catch block. Writes without allocating, so it serves std::bad_alloc.
[[noreturn]] void fail_fast_on_caught_exception(SourcePosition where);

// Runs `body` and returns what it returns. An exception escaping it ends the process through
// fail_fast at `where`: the entry of every thread the program starts, and every callback the
// system makes into the program, runs its code through this.
template <class Body>
decltype(auto) run_guarded(Body&& body, SourcePosition where = SourcePosition::current()) {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    fail_fast_on_caught_exception(where);
  }
}

// The entry through which the system calls `Function` (a window procedure, a signal handler, an
// idle or timer callback): a function of the same type that runs it guarded, failing fast at the
// place that registered it. Platform code registers its callbacks only through helpers that take
// this entry (platform/gtk/gtk_entries.h, platform/win32/win32_entries.h), so none can be left
// unguarded.
//
//   g_signal_connect(view, "close", G_CALLBACK(guarded_entry<on_page_close>()), state);
template <auto Function>
struct GuardedEntry;

template <class R, class... Args, R (*Function)(Args...)>
struct GuardedEntry<Function> {
  static inline SourcePosition registered_at = SourcePosition::current();
  static R call(Args... args) {
    return run_guarded([&]() -> R { return Function(args...); }, registered_at);
  }
};

template <auto Function>
auto guarded_entry(SourcePosition where = SourcePosition::current()) {
  GuardedEntry<Function>::registered_at = where;
  return &GuardedEntry<Function>::call;
}

}  // namespace zorvik
