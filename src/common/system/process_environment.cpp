#include "common/system/process_environment.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace zorvik {

#ifdef _WIN32
namespace {

std::wstring widen(const std::string& text) {
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::string narrow(const std::wstring& wide) {
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string text(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n,
                      nullptr, nullptr);
  return text;
}

}  // namespace

Expected<void> set_environment_variable(const std::string& name, const std::string& value) {
  if (!SetEnvironmentVariableW(widen(name).c_str(), widen(value).c_str()))
    return make_error("os error " + std::to_string(GetLastError()));
  return {};
}

std::optional<std::string> executable_folder() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0)
      return std::nullopt;
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  return narrow(std::filesystem::path(buffer).parent_path().wstring());
}
#else
Expected<void> set_environment_variable(const std::string& name, const std::string& value) {
  if (::setenv(name.c_str(), value.c_str(), 1) != 0) {
    int code = errno;
    return make_error(std::string(std::strerror(code)) + " (os error " + std::to_string(code) +
                      ")");
  }
  return {};
}

std::optional<std::string> executable_folder() {
  std::error_code error;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error)
    return std::nullopt;
  return exe.parent_path().string();
}
#endif

}  // namespace zorvik
