// Parses arbitrary bytes as a URL, alone and against a base, and checks that the serialisation
// is a fixed point and that the components are consistent with it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "common/text/semver.h"
#include "common/url/percent_encoding.h"
#include "common/url/url.h"

namespace {

void check(bool condition, const char* what, std::string_view href) {
  if (condition)
    return;
  std::fprintf(stderr, "invariant broken: %s (href %.*s)\n", what, static_cast<int>(href.size()),
               href.data());
  std::abort();
}

void check_url(const zorvik::Url& url) {
  const std::string& href = url.href();
  auto again = zorvik::Url::parse(href);
  check(again.ok(), "href does not parse", href);
  check(again->href() == href, "re-parsing href changes it", href);
  check(href.starts_with(std::string(url.scheme()) + ":"), "href does not start with scheme", href);
  check(url.has_host() == again->has_host() && url.host() == again->host(), "host changes", href);
  check(url.pathname() == again->pathname(), "pathname changes", href);
  check(url.query() == again->query() && url.fragment() == again->fragment(), "query changes",
        href);
  check(!url.is_special() || url.has_host(), "special URL without host", href);
  check(!url.port() || url.port() != zorvik::default_port(url.scheme()), "default port kept", href);
  for (char c : href) {
    auto b = static_cast<unsigned char>(c);
    check(b >= 0x20 && b < 0x7f, "href has a control or non-ASCII byte", href);
  }
  (void)url.origin();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto url = zorvik::Url::parse(text);
  if (url)
    check_url(*url);

  // With a base: the text up to the first newline is the base, the rest the input.
  std::size_t newline = text.find('\n');
  if (newline != std::string_view::npos) {
    auto base = zorvik::Url::parse(text.substr(0, newline));
    if (base) {
      auto relative = zorvik::Url::parse(text.substr(newline + 1), &*base);
      if (relative)
        check_url(*relative);
    }
  }

  (void)zorvik::percent_decode(text);
  auto version = zorvik::SemanticVersion::parse(text);
  if (version)
    check(version->to_string() == text, "version does not round-trip", text);
  return 0;
}
