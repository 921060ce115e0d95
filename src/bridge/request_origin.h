#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/url/url.h"

namespace zorvik {

// Who is calling: one of the shell's own origins, or a remote page with its URL.
struct RequestOrigin {
  enum class Kind { Local, Remote };
  Kind kind = Kind::Remote;
  std::optional<Url> url;  // Remote: the calling page's URL; absent when it did not parse

  bool is_local() const { return kind == Kind::Local; }
};

// What counts as the shell's own: the local origin (whose https form counts as well) and the
// "<scheme>.localhost" hosts of the custom schemes registered with the web view.
struct LocalOrigins {
  std::string scheme = "http";
  std::string host = "orvane.localhost";
  std::vector<std::string> custom_schemes = {"orvane", "ipc"};
  // Whether an https page under the local host is the local origin too. True where the local
  // origin is a host under http (WebView2); false where it is a scheme of its own
  // ("orvane://localhost"), since https://localhost is then anybody's server.
  bool https_form_is_local = true;
};

RequestOrigin classify_origin(std::string_view caller_url, const LocalOrigins& local);
RequestOrigin classify_origin(const Url& caller_url, const LocalOrigins& local);

}  // namespace zorvik
