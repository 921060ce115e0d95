#include "common/system/fail_fast.h"

#include <atomic>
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

// The log's writer: set once at start-up, read by whichever thread fails.
std::atomic<FailFastLineWriter> g_line_writer{nullptr};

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

class Digits {
 public:
  explicit Digits(unsigned long value) {
    do {
      digits_[--at_] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0 && at_ > 0);
  }
  std::string_view view() const { return {digits_ + at_, sizeof digits_ - at_}; }

 private:
  char digits_[24];
  std::size_t at_ = sizeof digits_;
};

// The line for the log, cut to its limit.
class LineBuffer {
 public:
  void operator()(std::string_view text) {
    const std::size_t n = text.size() < sizeof text_ - size_ ? text.size() : sizeof text_ - size_;
    std::memcpy(text_ + size_, text.data(), n);
    size_ += n;
  }
  std::string_view view() const { return {text_, size_}; }

 private:
  char text_[kFailFastLineBytes];
  std::size_t size_ = 0;
};

// The diagnostic without its line break, piece by piece.
template <class Out>
void write_diagnostic(Out&& out, std::string_view message, SourcePosition where) {
  out("thread '");
  out(current_thread_name());
  out("' failed at ");
  out(where.file);
  out(":");
  out(Digits(where.line).view());
  out(":");
  out(Digits(where.column).view());
  out(": ");
  out(message);
}

}  // namespace

void set_current_thread_name(const char* name) {
  g_thread_name = name;
}

const char* current_thread_name() {
  return g_thread_name ? g_thread_name : "<unnamed>";
}

void register_fail_fast_line_writer(FailFastLineWriter writer) {
  FailFastLineWriter none = nullptr;
  if (!g_line_writer.compare_exchange_strong(none, writer))
    fail_fast("the fail-fast line writer is registered once");
}

[[noreturn]] void fail_fast(std::string_view message, SourcePosition where) {
  write_diagnostic(write_stderr, message, where);
  write_stderr("\n");
  if (FailFastLineWriter writer = g_line_writer.load()) {
    LineBuffer line;
    write_diagnostic(line, message, where);
    writer(line.view());
  }
#ifdef _WIN32
  // The fail-fast request, code 7 (FAST_FAIL_FATAL_APP_EXIT); mingw has no __fastfail.
  __asm__ volatile("int $0x29" : : "c"(7) : "memory");
  TerminateProcess(GetCurrentProcess(), 0xC0000409u);
#endif
  std::abort();
}

}  // namespace zorvik
