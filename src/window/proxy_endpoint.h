#pragma once

#include <cstdint>
#include <string>

#include "common/system/expected.h"
#include "common/url/url.h"

// A record's `proxy_url` read once, for every engine: an http proxy or a SOCKS5 proxy, its host
// and its port.
//
//   auto proxy = parse_proxy(*spec.proxy_url);   // "socks5://10.0.0.1:1080"
//   if (proxy) arguments += " --proxy-server=" + proxy->address();

namespace zorvik {

struct ProxyEndpoint {
  std::string scheme;  // "http" or "socks5"
  std::string host;    // as the URL serialises it: "[::1]" for an IPv6 address
  std::uint16_t port = 0;

  // "<scheme>://<host>:<port>", the form both engines take.
  std::string address() const;
};

// Fails with "Invalid proxy url" unless the scheme is http or socks5 and a host is named. An http
// proxy without a port uses port 80; a SOCKS5 one must name its port, for the scheme has no
// default. Credentials, path and query are not part of the endpoint and are ignored.
Expected<ProxyEndpoint> parse_proxy(const Url& proxy);

}  // namespace zorvik
