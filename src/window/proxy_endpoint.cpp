#include "window/proxy_endpoint.h"

namespace zorvik {

std::string ProxyEndpoint::address() const {
  return scheme + "://" + host + ":" + std::to_string(port);
}

Expected<ProxyEndpoint> parse_proxy(const Url& proxy) {
  const std::string_view scheme = proxy.scheme();
  if ((scheme != "http" && scheme != "socks5") || proxy.host().empty())
    return make_error("Invalid proxy url");
  // A port named in the URL wins; without one the scheme's default is used, and a scheme with none
  // fails.
  auto port = proxy.port() ? proxy.port() : default_port(scheme);
  if (!port)
    return make_error("Invalid proxy url");
  return ProxyEndpoint{std::string(scheme), std::string(proxy.host()), *port};
}

}  // namespace zorvik
