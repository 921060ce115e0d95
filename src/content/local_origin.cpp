/*
 * Builds the origin strings and URL prefixes that tie the program's custom schemes to http or
 * https addresses under localhost. compute_window_origin and scheme_root build addresses from a
 * scheme. rewrite_intercepted_url undoes the prefix that custom_scheme_url_prefix produces,
 * turning an engine-side URL back into the scheme's own form.
 */
#include "content/local_origin.h"

#include "common/url/url.h"

namespace zorvik {

std::string compute_window_origin(std::string_view start_url, bool use_https_scheme) {
  auto url = Url::parse(start_url);
  if (!url)
    return "null";
  const std::string_view scheme = url->scheme();
  if (scheme == "data")
    return "null";
  if (scheme != "http" && scheme != "https") {
    std::string origin = use_https_scheme ? "https://" : "http://";
    origin += scheme;
    origin += ".localhost";
    return origin;
  }
  if (!url->has_host() || url->host().empty())
    return "null";
  std::string origin(scheme);
  origin += "://";
  origin += url->host();
  if (auto port = url->port()) {
    origin += ':';
    origin += std::to_string(*port);
  }
  return origin;
}

std::string custom_scheme_url_prefix(std::string_view scheme, bool use_https_scheme) {
  std::string prefix = use_https_scheme ? "https://" : "http://";
  prefix += scheme;
  prefix += '.';
  return prefix;
}

std::string scheme_root(std::string_view scheme, bool use_https_scheme,
                        SchemeAddressing addressing) {
  if (addressing == SchemeAddressing::HostUnderHttp)
    return custom_scheme_url_prefix(scheme, use_https_scheme) + "localhost/";
  return std::string(scheme) + "://localhost/";
}

std::optional<std::string> rewrite_intercepted_url(std::string_view url, std::string_view scheme,
                                                   bool use_https_scheme) {
  const std::string prefix = custom_scheme_url_prefix(scheme, use_https_scheme);
  if (!url.starts_with(prefix))
    return std::nullopt;
  std::string replacement(scheme);
  replacement += "://";
  std::string rewritten;
  std::size_t from = 0;
  for (std::size_t at = url.find(prefix); at != std::string_view::npos;
       at = url.find(prefix, from)) {
    rewritten.append(url.substr(from, at - from));
    rewritten += replacement;
    from = at + prefix.size();
  }
  rewritten.append(url.substr(from));
  return rewritten;
}

}  // namespace zorvik
