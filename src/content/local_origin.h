#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "window/web_engine.h"

namespace zorvik {

// The custom scheme of the local origin.
inline constexpr std::string_view local_scheme_name = "orvane";

// The origin a web view's local answers allow ("Access-Control-Allow-Origin"), from its start
// address: "null" for a data: address, one without a host, or one that does not parse; the
// local origin of the address's scheme for a scheme other than http and https; otherwise the
// address's own scheme, host and non-default port.
std::string compute_window_origin(std::string_view start_url, bool use_https_scheme);

// The URL prefix under which the web view serves a custom scheme ("http://orvane." for the
// local origin, "https://" with `use_https_scheme`); requests starting with it are intercepted.
std::string custom_scheme_url_prefix(std::string_view scheme, bool use_https_scheme);

// The address of the root of one of the program's schemes as the engine addresses it, ending in
// "/": "http://orvane.localhost/" (https with `use_https_scheme`) or "orvane://localhost/".
std::string scheme_root(std::string_view scheme, bool use_https_scheme,
                        SchemeAddressing addressing);

// The URL text a scheme handler sees for an intercepted request: every occurrence of the
// prefix replaced by "<scheme>://". Absent when the URL does not begin with the prefix (the
// request is then not intercepted).
std::optional<std::string> rewrite_intercepted_url(std::string_view url, std::string_view scheme,
                                                   bool use_https_scheme);

}  // namespace zorvik
