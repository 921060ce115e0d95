#include "common/log/log_location.h"

#include "common/system/file_path.h"

#ifdef _WIN32
#include <shlobj.h>

#include "common/system/windows_text.h"
#else
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>
#endif

namespace zorvik {
namespace {

constexpr std::string_view kFileName = "zorvik.log";
constexpr std::string_view kExtension = ".log";

#ifdef _WIN32
std::optional<std::string> local_application_data() {
  PWSTR raw = nullptr;
  HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw);
  std::optional<std::string> folder;
  if (SUCCEEDED(result) && raw && raw[0] != L'\0')
    folder = narrow(raw);
  CoTaskMemFree(raw);
  return folder;
}
#else
std::optional<std::string> home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home)
    return home;
  std::vector<char> buffer(16 * 1024);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir)
    return std::string(found->pw_dir);
  return std::nullopt;
}

std::optional<std::string> state_home() {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
    return state;
  if (auto home = home_folder())
    return join_path(join_path(*home, ".local"), "state");
  return std::nullopt;
}
#endif

}  // namespace

std::optional<std::string> program_log_path(std::string_view identifier) {
#ifdef _WIN32
  auto base = local_application_data();
  if (!base)
    return std::nullopt;
  return join_path(join_path(join_path(*base, identifier), "logs"), kFileName);
#else
  auto base = state_home();
  if (!base)
    return std::nullopt;
  return join_path(join_path(*base, identifier), kFileName);
#endif
}

std::string rotated_log_path(std::string_view path) {
  const std::string_view name = path.substr(path.find_last_of(kNativePathStyle == PathStyle::Windows
                                                                  ? std::string_view("/\\")
                                                                  : std::string_view("/")) +
                                            1);
  if (name.size() > kExtension.size() && name.ends_with(kExtension))
    return std::string(path.substr(0, path.size() - kExtension.size())) + ".1" +
           std::string(kExtension);
  return std::string(path) + ".1";
}

}  // namespace zorvik
