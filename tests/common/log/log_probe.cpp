// The log through the Windows file handles (append-only writes, the rotation's copy and its
// truncation through a second handle), for log_under_wine.py:
//   log_probe.exe threads <path>    two threads write long lines through two rotations
//   log_probe.exe fail-fast <path>  fills the log up to the room kept for fail_fast, then fails
//                                   with a message longer than that room
//   log_probe.exe unusable <path>   a log whose file cannot be had, said to, then "alive"
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "common/log/log.h"
#include "common/system/fail_fast.h"
#include "common/system/windows_text.h"

namespace {

using namespace zorvik;

std::uint64_t size_of(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &data))
    return 0;
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

int main(int argc, char** argv) {
  set_current_thread_name("main");
  const std::string mode = argc > 2 ? argv[1] : "";
  const std::string path = argc > 2 ? argv[2] : "";
  if (mode == "threads") {
    Log log(path);
    auto writer = [&log](char mark, const char* name) {
      set_current_thread_name(name);
      for (int i = 0; i < 6000; ++i)
        log.note(std::string(150, mark) + " " + std::to_string(i));
    };
    std::thread a(writer, 'a', "writer a");
    std::thread b(writer, 'b', "writer b");
    a.join();
    b.join();
  } else if (mode == "fail-fast") {
    register_program_log(std::make_unique<Log>(path));
    const std::string filler(1000, 'f');
    while (size_of(path) + 1100 < kLogFileBytes - kLogLineBytes)
      program_log().note(filler);
    fail_fast(std::string(3 * kLogLineBytes, 'z'));
  } else if (mode == "unusable") {
    Log log(path);
    log.say("still said");
  } else {
    std::fprintf(stderr, "usage: log_probe.exe threads|fail-fast|unusable <path>\n");
    return 2;
  }
  std::printf("alive\n");
  return 0;
}
