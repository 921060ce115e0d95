#pragma once

#include <string>
#include <string_view>

namespace zorvik {

// How pages on this platform reach the program's own schemes. WebView2 serves a custom scheme
// as a host under http (or https), "http://orvane.localhost/"; WebKitGTK intercepts the scheme
// itself, "orvane://localhost/".
#ifdef _WIN32
inline constexpr bool kSchemesServedAsHosts = true;
inline constexpr std::string_view kPageOsName = "windows";
#else
inline constexpr bool kSchemesServedAsHosts = false;
inline constexpr std::string_view kPageOsName = "linux";
#endif

// The address of the root of one of the program's schemes, ending in "/".
inline std::string scheme_root(std::string_view scheme, bool use_https_scheme) {
  if (kSchemesServedAsHosts)
    return std::string(use_https_scheme ? "https://" : "http://") + std::string(scheme) +
           ".localhost/";
  return std::string(scheme) + "://localhost/";
}

}  // namespace zorvik
