/*
 * Turns locale names into distinct language names in preference order, falling back to en_US.
 */
#include "window/spell_checking_languages.h"

#include <algorithm>

namespace zorvik {

std::vector<std::string> spell_checking_languages(std::span<const std::string_view> locale_names) {
  std::vector<std::string> languages;
  for (std::string_view name : locale_names) {
    // Cuts at the first '.' or '@', so "de_AT.UTF-8" gives "de_AT"; with neither, npos keeps the
    // whole name.
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX")
      continue;
    if (std::find(languages.begin(), languages.end(), name) == languages.end())
      languages.emplace_back(name);
  }
  if (languages.empty())
    languages.emplace_back("en_US");
  return languages;
}

}  // namespace zorvik
