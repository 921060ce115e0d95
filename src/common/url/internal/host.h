#pragma once

#include <string>
#include <string_view>

#include "common/system/expected.h"

namespace zorvik {

// The URL Standard's host parser: returns the serialised host (a domain, "[...]" for IPv6,
// dotted decimal for IPv4, or an opaque host when `is_opaque`, i.e. for non-special schemes).
Expected<std::string> parse_url_host(std::string_view input, bool is_opaque);

}  // namespace zorvik
