#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/system/expected.h"

namespace zorvik::url_pattern {

// The components a constructor string gives, in the order protocol, username, password,
// hostname, port, pathname, search, hash; absent where the string says nothing of one.
using ComponentTexts = std::array<std::optional<std::string>, 8>;

// Whether a protocol pattern matches one of the special schemes; an error when the protocol
// pattern is itself refused.
using ProtocolMatchesSpecialScheme = Expected<bool> (*)(std::string_view protocol_pattern);

// The URL Pattern Standard's constructor string parser (#parse-a-constructor-string): splits
// "https://*.example.com/app/:page" into its components' pattern texts. The texts are not yet
// canonical; a search or hash keeps no leading "?" or "#".
Expected<ComponentTexts> parse_constructor_string(std::string_view input,
                                                  ProtocolMatchesSpecialScheme special);

}  // namespace zorvik::url_pattern
