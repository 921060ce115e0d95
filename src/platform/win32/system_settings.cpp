/*
 * Reads two user settings: the user-interface language as a locale name, narrowed from UTF-16, and
 * whether apps use the dark theme, from the current user's registry.
 */
#include "system_settings.h"

#include <windows.h>

#include "win32_text.h"

namespace zorvik {

std::string user_interface_language() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  int length = LCIDToLocaleName(locale, name, LOCALE_NAME_MAX_LENGTH, LOCALE_ALLOW_NEUTRAL_NAMES);
  // The returned length counts the terminator, so 0 (failure) and 1 (an empty name) both give
  // empty; "en-US" returns 6 and keeps 5 characters.
  if (length <= 1)
    return {};
  std::wstring text(name, static_cast<std::size_t>(length - 1));
  if (text.size() > 31)
    text.resize(31);
  return narrow(text);
}

bool apps_use_dark_theme() {
  // Starts at 1 (light), so a missing or unreadable value answers false.
  DWORD light = 1;
  DWORD size = sizeof light;
  const LSTATUS read = RegGetValueW(
      HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return read == ERROR_SUCCESS && light == 0;
}

}  // namespace zorvik
