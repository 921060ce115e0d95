#include "bridge/request_origin.h"

namespace zorvik {

namespace {
constexpr std::string_view kLocalhostSuffix = ".localhost";
}

RequestOrigin classify_origin(const Url& url, const LocalOrigins& local) {
  // The https form of the local origin is the same origin to the shell.
  const std::string_view scheme = url.scheme() == "https" && local.https_form_is_local
                                      ? std::string_view("https")
                                      : std::string_view(local.scheme);
  const std::string_view host = url.host();
  bool is_local = false;
  if (url.scheme() == scheme) {
    // The application's base address is the local origin itself, so being under it is covered
    // by the host comparison.
    if (host == local.host)
      is_local = true;
    if (!is_local && host.size() > kLocalhostSuffix.size() && host.ends_with(kLocalhostSuffix)) {
      const std::string_view name = host.substr(0, host.size() - kLocalhostSuffix.size());
      for (const auto& custom : local.custom_schemes)
        if (name == custom)
          is_local = true;
    }
  }
  if (is_local)
    return {RequestOrigin::Kind::Local, std::nullopt};
  return {RequestOrigin::Kind::Remote, url};
}

RequestOrigin classify_origin(std::string_view caller_url, const LocalOrigins& local) {
  auto url = Url::parse(caller_url);
  if (!url)
    return {RequestOrigin::Kind::Remote, std::nullopt};
  return classify_origin(*url, local);
}

}  // namespace zorvik
