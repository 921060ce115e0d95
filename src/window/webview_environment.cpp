#include "window/webview_environment.h"

#include <charconv>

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

bool is_installed_runtime_version(std::string_view version) {
  bool above_zero = false;
  int parts = 0;
  while (true) {
    std::size_t dot = version.find('.');
    std::string_view part = version.substr(0, dot);
    unsigned long number = 0;
    auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), number);
    if (part.empty() || error != std::errc() || end != part.data() + part.size())
      return false;
    if (++parts > 4)
      return false;
    above_zero = above_zero || number != 0;
    if (dot == std::string_view::npos)
      break;
    version.remove_prefix(dot + 1);
  }
  return above_zero;
}

}  // namespace zorvik
