#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

// The dictionaries a page's text is checked against, from the user's locale names in order of
// preference, in the POSIX form the system gives them:
//
//   spell_checking_languages({"de_AT.UTF-8", "de_AT", "de.UTF-8", "de", "C"})  // de_AT, de
//
// Each name loses its encoding and modifier and comes once, in order; "C" and "POSIX" name no
// language. With none left, American English, the language the program falls back to as well.
std::vector<std::string> spell_checking_languages(std::span<const std::string_view> locale_names);

}  // namespace zorvik
