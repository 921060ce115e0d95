#pragma once

#include <string>
#include <string_view>

#include "common/system/expected.h"

namespace zorvik {

// The URL Standard's "domain to ASCII" (beStrict false) for a UTF-8 domain: an ASCII domain is
// only lowercased (its "xn--" labels are not checked); any other goes through UTS #46 processing,
// where every "xn--" label must decode to a valid label, then Punycode for labels that are not
// ASCII.
Expected<std::string> domain_to_ascii(std::string_view domain);

}  // namespace zorvik
