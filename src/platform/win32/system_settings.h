#pragma once

#include <optional>
#include <string>

namespace zorvik {

// The locale name of the user's default user-interface language, neutral names allowed
// (at most 31 characters); empty when the system cannot say.
std::string user_interface_language();

// Whether the user chose dark for applications (Settings, Personalisation, Colours): the value
// AppsUseLightTheme is 0. Light when it is another value or absent (Windows before 1809).
bool apps_use_dark_theme();

}  // namespace zorvik
