/*
 * Compiles a URL pattern constructor string into one matcher per URL component and tests Url
 * values against them. UrlPattern::parse splits the string into components, fills each missing one
 * with "*" and removes delimiters. The protocol is compiled first, because whether it can match a
 * special scheme decides how the pathname is canonicalised; the remaining components follow, each
 * with its own canonicalisation callback and options. The resulting texts and matchers live in a
 * shared Compiled, and matches requires every component's matcher to accept the URL's value.
 */
#include "common/url/url_pattern.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "common/text/ascii.h"
#include "common/url/internal/constructor_string.h"
#include "common/url/internal/host.h"
#include "common/url/internal/path_segment.h"
#include "common/url/internal/pattern_matcher.h"
#include "common/url/internal/pattern_parts.h"
#include "common/url/percent_encoding.h"

namespace zorvik {

using url_pattern::EncodingCallback;
using url_pattern::PatternMatcher;
using url_pattern::PatternOptions;

// Both arrays are indexed by Component.
struct UrlPattern::Compiled {
  std::array<std::string, kComponentCount> texts;
  std::array<PatternMatcher, kComponentCount> matchers;
};

namespace {

constexpr std::array<const char*, UrlPattern::kComponentCount> kComponentNames = {
    "protocol", "username", "password", "hostname", "port", "pathname", "search", "hash"};

constexpr std::array<std::string_view, 6> kSpecialSchemes = {"ftp",   "file", "http",
                                                             "https", "ws",   "wss"};

// #default-options, #hostname-options, #pathname-options
constexpr PatternOptions kDefaultOptions{};
constexpr PatternOptions kHostnameOptions{'.', '\0'};
constexpr PatternOptions kPathnameOptions{'/', '/'};

// The URL parser drops these wherever they stand, state override or not.
std::string remove_tab_and_newline(std::string_view value) {
  std::string out;
  for (char c : value)
    if (c != '\t' && c != '\n' && c != '\r')
      out += c;
  return out;
}

// Errors read as the value in double quotes followed by the reason.
Error refusal(std::string_view value, std::string_view what) {
  std::string message = "\"";
  message.append(value).append("\" ").append(what);
  return make_error(std::move(message));
}

// #canonicalize-a-protocol
Expected<std::string> canonicalize_protocol(std::string_view value) {
  if (value.empty())
    return std::string();
  // The URL parser validates and lowercases the scheme once it is given a complete URL: "HTTP"
  // comes back as "http", and a scheme containing a space is refused.
  auto url = Url::parse(std::string(value) + "://dummy.test");
  if (!url)
    return refusal(value, "is not a URL scheme");
  return std::string(url->scheme());
}

// #canonicalize-a-username and #canonicalize-a-password: the URL setters' encoding.
Expected<std::string> canonicalize_userinfo(std::string_view value) {
  return percent_encode(value, PercentEncodeSet::kUserinfo);
}

// #canonicalize-a-hostname: the URL parser's host state with a hostname state override, for a
// special URL, so a domain goes through IDNA and must be valid.
Expected<std::string> canonicalize_hostname(std::string_view value) {
  if (value.empty())
    return std::string();
  std::string buffer;
  bool inside_brackets = false;
  // Copies text up to the first path, query or fragment delimiter. A colon outside brackets would
  // start a port, so it is refused: "a:b" fails, while "[::1]" goes on to parse_url_host.
  for (char c : remove_tab_and_newline(value)) {
    if (c == ':' && !inside_brackets)
      return refusal(value, "is not a hostname: it has a \":\"");
    if (c == '/' || c == '?' || c == '#' || c == '\\')
      break;
    if (c == '[')
      inside_brackets = true;
    if (c == ']')
      inside_brackets = false;
    buffer += c;
  }
  if (buffer.empty())
    return refusal(value, "is not a hostname: it is empty");
  // false is the value Parser passes for special schemes, so the host is parsed as a special URL's
  // host.
  auto host = parse_url_host(buffer, false);
  if (!host)
    return refusal(value, "is not a valid hostname: " + host.error().message);
  return std::move(*host);
}

// #canonicalize-an-ipv6-hostname
Expected<std::string> canonicalize_ipv6_hostname(std::string_view value) {
  std::string out;
  for (char c : value) {
    const bool hex = hex_digit_value(c) >= 0;
    if (!hex && c != '[' && c != ']' && c != ':')
      return refusal(value,
                     "is not an IPv6 hostname: it has a character other than hex digits, "
                     "\":\", \"[\" and \"]\"");
    // Only the allowed characters are checked here; hex digits are lowercased, so "[::A]" becomes
    // "[::a]".
    out += ascii_to_lower(c);
  }
  return out;
}

// #canonicalize-a-port. The URL parser's port state would read "80x" as 80; a scope must not
// mean more than it says, so the text must be a number and nothing else.
Expected<std::string> canonicalize_port(std::string_view value) {
  const std::string digits = remove_tab_and_newline(value);
  if (digits.empty())
    return std::string();
  std::uint32_t port = 0;
  for (char c : digits) {
    if (c < '0' || c > '9')
      return refusal(value, "is not a port number");
    // Checked digit by digit: "080" gives "80", and "99999" is refused before it can overflow.
    port = port * 10 + static_cast<std::uint32_t>(c - '0');
    if (port > 65535)
      return refusal(value, "is not a port number: it is above 65535");
  }
  return std::to_string(port);
}

// #canonicalize-a-pathname: the URL parser's path state with a path start state override, on a
// URL without scheme or host. Text that does not start with "/" is parsed behind "/-", which is
// dropped again, so that a relative piece keeps its leading segment.
Expected<std::string> canonicalize_pathname(std::string_view value) {
  if (value.empty())
    return std::string();
  const bool leading_slash = value.front() == '/';
  // For "a/./b", modified is "/-a/./b", the segments are [-a, b] and the result "/-a/b" loses its
  // first two bytes to give "a/b". A leading "../x" likewise survives as "-.." and comes back
  // unchanged.
  std::string modified = leading_slash ? std::string() : std::string("/-");
  modified += remove_tab_and_newline(value);
  std::vector<std::string> path;
  std::string buffer;
  // The path start state consumes the first "/".
  for (std::size_t i = 1; i <= modified.size(); ++i) {
    if (i < modified.size() && modified[i] != '/') {
      percent_encode_append(std::string_view(&modified[i], 1), PercentEncodeSet::kPath, buffer);
      continue;
    }
    // The pass with i equal to the size closes the last segment, as kEof does in Parser.
    const bool slash = i < modified.size();
    if (is_double_dot_segment(buffer)) {
      // Unlike Parser's shorten_path, there is no drive-letter rule here, because this pathname
      // has no scheme.
      if (!path.empty())
        path.pop_back();
      if (!slash)
        path.emplace_back();
    } else if (is_single_dot_segment(buffer) && !slash) {
      path.emplace_back();
    } else if (!is_single_dot_segment(buffer)) {
      path.push_back(std::move(buffer));
    }
    buffer.clear();
  }
  std::string result;
  for (const std::string& segment : path)
    result += "/" + segment;
  if (!leading_slash)
    result.erase(0, std::min<std::size_t>(2, result.size()));
  return result;
}

// #canonicalize-an-opaque-pathname: the opaque path state, which ends the path at "?" or "#".
Expected<std::string> canonicalize_opaque_pathname(std::string_view value) {
  const std::string input = remove_tab_and_newline(value);
  std::string out;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const char c = input[i];
    if (c == '?' || c == '#')
      break;
    if (c == ' ' && i + 1 < input.size() && (input[i + 1] == '?' || input[i + 1] == '#')) {
      out += "%20";
      continue;
    }
    percent_encode_append(std::string_view(&c, 1), PercentEncodeSet::kC0Control, out);
  }
  return out;
}

// #canonicalize-a-search: the query state on a URL that is not special.
Expected<std::string> canonicalize_search(std::string_view value) {
  // Always the non-special query set, so an apostrophe is kept as it is.
  return percent_encode(remove_tab_and_newline(value), PercentEncodeSet::kQuery);
}

// #canonicalize-a-hash
Expected<std::string> canonicalize_hash(std::string_view value) {
  return percent_encode(remove_tab_and_newline(value), PercentEncodeSet::kFragment);
}

struct CompiledComponent {
  std::string pattern_string;
  PatternMatcher matcher;
};

// #compile-a-component, with the matcher in place of the regular expression.
Expected<CompiledComponent> compile_component(UrlPattern::Component component,
                                              std::string_view input, EncodingCallback encode,
                                              PatternOptions options) {
  // Errors name the component, as in "URL pattern hostname: ...".
  const auto refuse = [&](const std::string& why) {
    return make_error(std::string("URL pattern ") + kComponentNames[component] + ": " + why);
  };
  auto parts = url_pattern::parse_pattern_string(input, options, encode);
  if (!parts)
    return refuse(parts.error().message);
  for (const url_pattern::Part& part : *parts) {
    // A single regexp part refuses the whole component.
    if (part.type == url_pattern::PartType::kRegexp)
      return refuse("the regular-expression group \"(" + part.value + ")\" is not supported");
  }
  // The stored text is regenerated from the parts, so it is the normalised pattern and not the
  // input.
  return CompiledComponent{url_pattern::generate_pattern_string(*parts, options),
                           PatternMatcher(*parts, options)};
}

// #protocol-component-matches-a-special-scheme
bool matches_special_scheme(const PatternMatcher& protocol) {
  // True when the protocol pattern matches at least one special scheme, so a protocol of "*"
  // counts as special.
  for (std::string_view scheme : kSpecialSchemes)
    if (protocol.matches(scheme))
      return true;
  return false;
}

// Handed to the constructor-string parser, which can ask this before parse compiles the protocol;
// the protocol is then compiled again in parse.
Expected<bool> protocol_pattern_matches_special_scheme(std::string_view protocol_pattern) {
  auto protocol = compile_component(UrlPattern::kProtocol, protocol_pattern, canonicalize_protocol,
                                    kDefaultOptions);
  if (!protocol)
    return std::move(protocol).error();
  return matches_special_scheme(protocol->matcher);
}

// #hostname-pattern-is-an-ipv6-address
bool hostname_pattern_is_ipv6_address(std::string_view input) {
  if (input.size() < 2)
    return false;
  // True for "[" at the start, or for "[" after "{" or after an escaping backslash.
  return input[0] == '[' || ((input[0] == '{' || input[0] == '\\') && input[1] == '[');
}

void strip_prefix(std::string& value, char c) {
  if (!value.empty() && value.front() == c)
    value.erase(0, 1);
}

}  // namespace

Expected<UrlPattern> UrlPattern::parse(std::string_view constructor_string) {
  auto init = url_pattern::parse_constructor_string(constructor_string,
                                                    protocol_pattern_matches_special_scheme);
  if (!init)
    return std::move(init).error();
  auto& given = *init;
  // A missing protocol is refused rather than defaulted to "*".
  if (!given[kProtocol])
    return make_error("URL pattern has no protocol: it must start with a scheme and \":\"");

  // #process-a-urlpatterninit for a pattern: only the delimiters come off.
  std::array<std::string, kComponentCount> text;
  for (std::size_t c = 0; c < kComponentCount; ++c)
    text[c] = given[c] ? std::move(*given[c]) : std::string("*");
  if (!text[kProtocol].empty() && text[kProtocol].back() == ':')
    text[kProtocol].pop_back();
  strip_prefix(text[kSearch], '?');
  strip_prefix(text[kHash], '#');
  // A port equal to the protocol's default is cleared, matching how Url stores it: "https" with
  // "443" compiles as the empty port, which matches a URL with no explicit port.
  if (const auto port = default_port(text[kProtocol]); port && text[kPort] == std::to_string(*port))
    text[kPort].clear();

  auto compiled = std::make_shared<Compiled>();
  const auto compile = [&](Component c, EncodingCallback encode,
                           PatternOptions options) -> Expected<void> {
    auto component = compile_component(c, text[c], encode, options);
    if (!component)
      return std::move(component).error();
    compiled->texts[c] = std::move(component->pattern_string);
    compiled->matchers[c] = std::move(component->matcher);
    return {};
  };
  if (auto protocol = compile(kProtocol, canonicalize_protocol, kDefaultOptions); !protocol)
    return protocol.error();
  // A special scheme's path is a list of segments; any other is opaque text.
  const bool special = matches_special_scheme(compiled->matchers[kProtocol]);
  struct Step {
    Component component;
    EncodingCallback encode;
    PatternOptions options;
  };
  // The hostname canonicaliser is chosen from the raw hostname text before that text is compiled.
  const Step steps[] = {
      {kUsername, canonicalize_userinfo, kDefaultOptions},
      {kPassword, canonicalize_userinfo, kDefaultOptions},
      {kHostname,
       hostname_pattern_is_ipv6_address(text[kHostname]) ? canonicalize_ipv6_hostname
                                                         : canonicalize_hostname,
       kHostnameOptions},
      {kPort, canonicalize_port, kDefaultOptions},
      {kPathname, special ? canonicalize_pathname : canonicalize_opaque_pathname,
       special ? kPathnameOptions : kDefaultOptions},
      {kSearch, canonicalize_search, kDefaultOptions},
      {kHash, canonicalize_hash, kDefaultOptions},
  };
  for (const Step& step : steps)
    if (auto result = compile(step.component, step.encode, step.options); !result)
      return result.error();
  return UrlPattern(std::move(compiled));
}

bool UrlPattern::matches(const Url& url) const {
  // An absent port, query or fragment becomes an empty string, so a pattern cannot tell an empty
  // query from no query.
  const std::string port = url.port() ? std::to_string(*url.port()) : std::string();
  const std::array<std::string_view, kComponentCount> values{
      url.scheme(),
      url.username(),
      url.password(),
      url.host(),
      port,
      url.pathname(),
      url.query().value_or(std::string_view{}),
      url.fragment().value_or(std::string_view{})};
  for (std::size_t c = 0; c < kComponentCount; ++c)
    if (!compiled_->matchers[c].matches(values[c]))
      return false;
  return true;
}

const std::string& UrlPattern::component_text(Component c) const {
  return compiled_->texts[c];
}

}  // namespace zorvik
