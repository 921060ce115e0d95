#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "common/url/url.h"

namespace zorvik::testing {

// A parsed URL in the field names and forms of the WHATWG URL API ("protocol" with its ":",
// "search" and "hash" empty when empty or absent), as Node and the standard's test data give it.
inline nlohmann::json url_fields(const Url& url) {
  std::string hostname(url.host());
  std::string port = url.port() ? std::to_string(*url.port()) : "";
  auto query = url.query();
  auto fragment = url.fragment();
  return {
      {"href", url.href()},
      {"protocol", std::string(url.scheme()) + ":"},
      {"username", std::string(url.username())},
      {"password", std::string(url.password())},
      {"host", port.empty() ? hostname : hostname + ":" + port},
      {"hostname", hostname},
      {"port", port},
      {"pathname", std::string(url.pathname())},
      {"search", query && !query->empty() ? "?" + std::string(*query) : ""},
      {"hash", fragment && !fragment->empty() ? "#" + std::string(*fragment) : ""},
      {"origin", url.origin()},
  };
}

}  // namespace zorvik::testing
