#pragma once

#include <optional>
#include <string>
#include <string_view>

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

// How pages on this platform reach the program's own schemes: WebView2 serves a custom scheme
// as a host under http (or https), "http://orvane.localhost/"; WebKitGTK intercepts the scheme
// itself, "orvane://localhost/".
#ifdef _WIN32
inline constexpr bool kSchemesServedAsHosts = true;
#else
inline constexpr bool kSchemesServedAsHosts = false;
#endif

// The address of the root of one of the program's schemes on this platform, ending in "/".
std::string scheme_root(std::string_view scheme, bool use_https_scheme);

// The URL text a scheme handler sees for an intercepted request: every occurrence of the
// prefix replaced by "<scheme>://". Absent when the URL does not begin with the prefix (the
// request is then not intercepted).
std::optional<std::string> rewrite_intercepted_url(std::string_view url, std::string_view scheme,
                                                   bool use_https_scheme);

}  // namespace zorvik
