/*
 * Finds a usable WebView2 runtime from what the process environment and the registry hold.
 * find_webview_runtime first asks folder_override for a fixed runtime folder, from an environment
 * variable or else the policy key, and checks it with runtime_in_folder. Without an override it
 * reads the registered version from the machine's 32-bit registry view, then from the user's.
 * read_string and executable_path are shared helpers that size their buffers from what the system
 * reports.
 */
#include "webview_runtime_probe.h"

#include <windows.h>

#include <array>

#include "win32_text.h"
#include "window/webview_environment.h"

namespace zorvik {
namespace {

constexpr wchar_t kRuntimeClientKey[] =
    L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t kFolderPolicyKey[] =
    L"Software\\Policies\\Microsoft\\Edge\\WebView2\\BrowserExecutableFolder";

std::optional<std::wstring> read_string(HKEY root, const wchar_t* key, const wchar_t* name,
                                        REGSAM view) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS)
    return std::nullopt;
  std::optional<std::wstring> result;
  DWORD type = 0, bytes = 0;
  if (RegQueryValueExW(opened, name, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    // Sized from the first query, plus one wide character: 12 bytes give 7 characters, so a value
    // stored without its terminator still fits.
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegQueryValueExW(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                         &size) == ERROR_SUCCESS) {
      // `size` now holds the bytes written; trailing NULs are dropped whether or not the value
      // stored one.
      value.resize(size / sizeof(wchar_t));
      while (!value.empty() && value.back() == L'\0')
        value.pop_back();
      result = std::move(value);
    }
  }
  RegCloseKey(opened);
  return result;
}

std::filesystem::path executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0)
      return {};
    // A length equal to the buffer size means the path was cut short, so the buffer doubles (260,
    // then 520) and the call repeats.
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// A fixed runtime folder, relative ones taken from the executable's folder.
std::optional<InstalledRuntime> runtime_in_folder(const std::wstring& named) {
  std::filesystem::path folder(named);
  // When the executable path cannot be read, its parent is empty and the folder stays relative.
  if (folder.is_relative())
    folder = executable_path().parent_path() / folder;
  std::error_code error;
  if (!std::filesystem::is_regular_file(folder / L"msedgewebview2.exe", error))
    return std::nullopt;
  return InstalledRuntime{{}, folder};
}

std::optional<std::wstring> folder_override() {
  DWORD length = GetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", nullptr, 0);
  // The length counts the terminator, so 1 is an empty variable and falls through to the policy.
  if (length > 1) {
    std::wstring value(length, L'\0');
    value.resize(
        GetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", value.data(), length));
    if (!value.empty())
      return value;
  }
  const std::wstring executable_name = executable_path().filename().wstring();
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
    for (const wchar_t* app_id : {executable_name.c_str(), L"*"})
      if (auto value = read_string(root, kFolderPolicyKey, app_id, 0); value && !value->empty())
        return value;
  return std::nullopt;
}

}  // namespace

std::optional<InstalledRuntime> find_webview_runtime() {
  // An override whose folder lacks the executable yields no runtime; the registry is not consulted
  // then.
  if (auto folder = folder_override())
    return runtime_in_folder(*folder);
  // The machine-wide registration lives in the 32-bit view of the registry.
  const std::array<std::pair<HKEY, REGSAM>, 2> places{
      {{HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY}, {HKEY_CURRENT_USER, 0}}};
  for (auto [root, view] : places) {
    if (auto version = read_string(root, kRuntimeClientKey, L"pv", view)) {
      std::string text = narrow(*version);
      // A version string that fails the check moves on to the user's registration.
      if (is_installed_runtime_version(text))
        return InstalledRuntime{text, std::nullopt};
    }
  }
  return std::nullopt;
}

}  // namespace zorvik
