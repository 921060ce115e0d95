#include "common/system/exception_guard.h"

#include <cstring>
#include <exception>
#include <new>
#include <string_view>

namespace zorvik {
namespace {

constexpr std::string_view kPrefix = "uncaught exception: ";

// The diagnostic is built in place: the exception may be std::bad_alloc.
class MessageBuffer {
 public:
  void append(std::string_view text) {
    const std::size_t room = sizeof text_ - size_;
    const std::size_t n = text.size() < room ? text.size() : room;
    std::memcpy(text_ + size_, text.data(), n);
    size_ += n;
  }
  std::string_view view() const { return {text_, size_}; }

 private:
  char text_[1024];
  std::size_t size_ = 0;
};

[[noreturn]] void fail_fast_with(std::string_view what, SourcePosition where) {
  MessageBuffer message;
  message.append(kPrefix);
  message.append(what);
  fail_fast(message.view(), where);
}

[[noreturn]] void on_terminate() {
  const SourcePosition here = SourcePosition::current();
  if (std::exception_ptr active = std::current_exception()) {
    try {
      std::rethrow_exception(active);
    } catch (...) {
      fail_fast_on_caught_exception(here);
    }
  }
  fail_fast("std::terminate called without an active exception", here);
}

}  // namespace

void install_terminate_handler() {
  std::set_terminate(on_terminate);
}

[[noreturn]] void fail_fast_on_caught_exception(SourcePosition where) {
  try {
    throw;
  } catch (const std::exception& e) {
    const char* what = e.what();
    fail_fast_with(what ? std::string_view(what) : std::string_view(), where);
  } catch (...) {
    fail_fast_with("unknown exception", where);
  }
}

}  // namespace zorvik

#if defined(_WIN32) && defined(__GLIBCXX__)
// The Windows build links libstdc++ statically. Its default terminate handler, in force until
// install_terminate_handler runs, would bring in the runtime's demangler (about 45 KiB); this one
// ends the process the same way as ours.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
  zorvik::on_terminate();
}
}  // namespace __gnu_cxx
#endif
