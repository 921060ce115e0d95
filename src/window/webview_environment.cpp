#include "window/webview_environment.h"

namespace zorvik {

Expected<std::string> browser_arguments(const WindowSpec& spec) {
  if (spec.additional_browser_args)
    return *spec.additional_browser_args;
  std::string arguments =
      "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection"
      " --autoplay-policy=no-user-gesture-required";
  if (spec.proxy_url) {
    const Url& proxy = *spec.proxy_url;
    std::string_view prefix;
    if (proxy.scheme() == "http")
      prefix = " --proxy-server=http://";
    else if (proxy.scheme() == "socks5")
      prefix = " --proxy-server=socks5://";
    if (prefix.empty() || proxy.host().empty())
      return make_error("Invalid proxy url");
    auto port = proxy.port() ? proxy.port() : default_port(proxy.scheme());
    if (!port)
      return make_error("Invalid proxy url");
    arguments += prefix;
    arguments += proxy.host();
    arguments += ':';
    arguments += std::to_string(*port);
  }
  return arguments;
}

}  // namespace zorvik
