// URL patterns from arbitrary bytes. The text up to the first newline is a constructor string,
// the rest a URL to match against it. Each line is also read as one component's pattern: its
// canonical pattern string must parse again to the same string, and both part lists must decide
// alike on the URL text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/system/fail_fast.h"
#include "common/url/internal/pattern_matcher.h"
#include "common/url/internal/pattern_parts.h"
#include "common/url/url.h"
#include "common/url/url_pattern.h"

namespace {

using namespace zorvik;
using namespace zorvik::url_pattern;

Expected<std::string> unchanged(std::string_view value) {
  return std::string(value);
}

void check_round_trip(std::string_view pattern, std::string_view probe) {
  for (PatternOptions options :
       {PatternOptions{}, PatternOptions{'.', '\0'}, PatternOptions{'/', '/'}}) {
    auto parts = parse_pattern_string(pattern, options, unchanged);
    if (!parts)
      continue;
    const std::string text = generate_pattern_string(*parts, options);
    auto again = parse_pattern_string(text, options, unchanged);
    if (!again)
      fail_fast("a canonical pattern string does not parse");
    if (generate_pattern_string(*again, options) != text)
      fail_fast("a canonical pattern string is not a fixed point");
    bool has_regexp = false;
    for (const Part& part : *parts)
      has_regexp = has_regexp || part.type == PartType::kRegexp;
    if (!has_regexp && PatternMatcher(*parts, options).matches(probe) !=
                           PatternMatcher(*again, options).matches(probe))
      fail_fast("a canonical pattern string matches otherwise");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string_view first = input.substr(0, newline);
  const std::string_view rest =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  auto pattern = UrlPattern::parse(first);
  if (pattern) {
    for (std::size_t c = 0; c < UrlPattern::kComponentCount; ++c)
      (void)pattern->component_text(static_cast<UrlPattern::Component>(c));
    if (auto url = Url::parse(rest)) {
      if (pattern->matches(*url) != UrlPattern(*pattern).matches(*url))
        fail_fast("a copied pattern decides otherwise");
    }
  }
  check_round_trip(first, rest);
  return 0;
}
