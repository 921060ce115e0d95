/*
 * A one-line description of the running system is built here. On Windows it asks ntdll's
 * RtlGetVersion, whose answer the executable's manifest does not change, adds the update revision
 * from the registry, and notes Wine when ntdll exports wine_get_version. On Linux it joins uname's
 * system name and release with the distribution's PRETTY_NAME.
 */
#include "common/system/os_version.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <string_view>
#endif

namespace zorvik {
namespace {

#ifdef _WIN32
// RtlGetVersion tells the truth where GetVersionEx answers what the manifest declares.
struct OsVersionInfo {
  ULONG size;
  ULONG major;
  ULONG minor;
  ULONG build;
  ULONG platform;
  WCHAR service_pack[128];
};
using RtlGetVersionFn = LONG(WINAPI*)(OsVersionInfo*);
using WineGetVersionFn = const char*(__cdecl*)();

template <class Fn>
Fn ntdll_function(const char* name) {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // Lookups go through the already-loaded ntdll, so nothing new is loaded, and a missing export
  // gives null.
  return ntdll ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(ntdll, name)))
               : nullptr;
}

#else
// The value of PRETTY_NAME in an os-release file, its quotes removed. Read with one system
// call: the file is small, and start-up reads it.
std::string pretty_name(const char* path) {
  char buffer[4096];
  const int file = ::open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0)
    return {};
  // A single read of at most 4096 bytes is made, so text past that is never searched, and a failed
  // read leaves the text empty.
  const ssize_t size = ::read(file, buffer, sizeof buffer);
  ::close(file);
  std::string_view text(buffer, size > 0 ? static_cast<std::size_t>(size) : 0);
  constexpr std::string_view kKey = "PRETTY_NAME=";
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.starts_with(kKey))
      continue;
    std::string_view value = line.substr(kKey.size());
    // Quotes are removed only when the same quote opens and closes the value, so
    // PRETTY_NAME="Debian" gives Debian; an unmatched quote stays, and escapes are not undone.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  return {};
}
#endif

}  // namespace

std::string os_version() {
#ifdef _WIN32
  std::string text = "Windows";
  OsVersionInfo info{};
  info.size = sizeof info;
  if (auto get_version = ntdll_function<RtlGetVersionFn>("RtlGetVersion");
      get_version && get_version(&info) == 0) {
    text += " " + std::to_string(info.major) + "." + std::to_string(info.minor) + "." +
            std::to_string(info.build);
    DWORD revision = 0, size = sizeof revision;
    // The revision is appended only when the registry holds it as a DWORD.
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", L"UBR",
                     RRF_RT_REG_DWORD, nullptr, &revision, &size) == ERROR_SUCCESS)
      text += "." + std::to_string(revision);
  }
  if (auto wine_version = ntdll_function<WineGetVersionFn>("wine_get_version"))
    text += std::string(" (Wine ") + wine_version() + ")";
  return text;
#else
  utsname name{};
  // If uname fails, the text starts as just "Linux".
  std::string text = uname(&name) == 0 ? std::string(name.sysname) + " " + name.release : "Linux";
  // /etc/os-release comes first, and /usr/lib/os-release is read only when the first gives no
  // name.
  std::string distribution = pretty_name("/etc/os-release");
  if (distribution.empty())
    distribution = pretty_name("/usr/lib/os-release");
  if (!distribution.empty())
    text += " (" + distribution + ")";
  return text;
#endif
}

}  // namespace zorvik
