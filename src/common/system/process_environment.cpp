/*
 * Environment variables are set here, and the running executable's folder is found. The
 * executable's full path is read into a buffer that doubles until the path fits, and the folder is
 * that path's parent_path, so "/usr/bin/app" gives "/usr/bin".
 */
#include "common/system/process_environment.h"

#include <cerrno>
#include <cstring>

#include "common/system/file_path.h"

#ifdef _WIN32
#include "common/system/windows_text.h"
#else
#include <unistd.h>

#include <cstdlib>
#endif

namespace zorvik {

#ifdef _WIN32
Expected<void> set_environment_variable(const std::string& name, const std::string& value) {
  if (!SetEnvironmentVariableW(widen(name).c_str(), widen(value).c_str()))
    return make_error("os error " + std::to_string(GetLastError()));
  return {};
}

std::optional<std::string> executable_folder() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    // A full buffer means the name may have been cut, so only a shorter result is accepted: a
    // 300-character path fails at 260 and fits at 520.
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0)
      return std::nullopt;
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  return parent_path(narrow(buffer));
}
#else
Expected<void> set_environment_variable(const std::string& name, const std::string& value) {
  // The final 1 replaces any value the variable already has.
  if (::setenv(name.c_str(), value.c_str(), 1) != 0) {
    int code = errno;
    return make_error(std::string(std::strerror(code)) + " (os error " + std::to_string(code) +
                      ")");
  }
  return {};
}

std::optional<std::string> executable_folder() {
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0)
      return std::nullopt;
    // readlink returns a byte count without a terminator and cuts silently, so a result that fills
    // the buffer exactly is retried at twice the size.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return parent_path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}
#endif

}  // namespace zorvik
