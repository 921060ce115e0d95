/*
 * Builds the runtime's command line for a record: the record's own arguments replace everything,
 * the proxy included; otherwise fixed feature switches, then a proxy switch when a proxy is named.
 */
#include "window/webview_environment.h"

#include "window/proxy_endpoint.h"

namespace zorvik {

Expected<std::string> browser_arguments(const WindowSpec& spec) {
  if (spec.additional_browser_args)
    return *spec.additional_browser_args;
  std::string arguments =
      "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection"
      " --autoplay-policy=no-user-gesture-required";
  if (spec.proxy_url) {
    auto proxy = parse_proxy(*spec.proxy_url);
    if (!proxy)
      return std::move(proxy).error();
    arguments += " --proxy-server=" + proxy->address();
  }
  return arguments;
}

}  // namespace zorvik
