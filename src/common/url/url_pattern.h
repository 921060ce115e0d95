#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/system/expected.h"
#include "common/url/url.h"

// URL patterns as the WHATWG URL Pattern Standard reads a constructor string, for the scopes
// of remote permission rules.
//
//   auto p = UrlPattern::parse("https://*.example.com/app/:page");
//   p->matches(*Url::parse("https://a.example.com/app/home"));       // true
//   p->matches(*Url::parse("https://a.example.com:8443/app/home"));  // false: default port only
//   p->component_text(UrlPattern::kPathname);                        // "/app/:page"
//
// Each component is split from the string and canonicalised as the standard does it: the
// protocol through the URL parser, credentials percent-encoded, the hostname converted to ASCII
// (IDNA; an invalid one refuses the pattern), a default port elided, special schemes' paths
// resolved and percent-encoded, search and hash percent-encoded. A component the string
// leaves out matches anything ("*"), credentials included, except where the standard fills one
// in: a hostname given without a port means the default port ("https://example.com" does not
// match port 8443), a search or hash that follows the authority directly means the path "/" for
// special schemes and "" otherwise, and a hash given without a search means an empty search.
//
// Pattern syntax: fixed text, "*" (any run), ":name" (one or more characters up to the
// component's delimiter: "." in the hostname, "/" in a special scheme's pathname), "{...}"
// groups, and the modifiers "?", "*" and "+" after a group, a name or "*". "\" takes the
// special meaning from the next character, not its role as a delimiter between components
// ("https://user\:pw@host" still has a password). A ":" not followed by a name start, as in
// "/a:1", is refused in a component; write "\:".
//
// Refused, each with an error that says why: a string without a protocol (no base URL is
// taken), regular-expression groups "(...)" except the two the standard itself reads as "*" and
// as an unnamed segment (such as "(.*)"), a repeated group name, an unbalanced "{", and any
// component that does not canonicalise.

namespace zorvik {

class UrlPattern {
 public:
  enum Component { kProtocol, kUsername, kPassword, kHostname, kPort, kPathname, kSearch, kHash };
  static constexpr std::size_t kComponentCount = 8;

  static Expected<UrlPattern> parse(std::string_view constructor_string);

  // Whether every component of `url` matches its pattern.
  bool matches(const Url& url) const;

  // The component's canonical pattern string, as the standard generates it.
  const std::string& component_text(Component c) const;

 private:
  struct Compiled;
  explicit UrlPattern(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}

  std::shared_ptr<const Compiled> compiled_;  // never null; shared by copies, never changed
};

}  // namespace zorvik
