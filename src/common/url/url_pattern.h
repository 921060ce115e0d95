#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/system/expected.h"
#include "common/url/url.h"

namespace zorvik {

// A small subset of the WHATWG URL Pattern Standard, built from a constructor string such as
// "https://*.example.com/app/:page". Each component pattern may hold fixed text, "*" (any run
// of characters) and ":name" (one or more characters up to the component's separator: "/" in
// the pathname, "." in the hostname). "\" quotes the next character. Modifiers, "{...}" groups
// and "(...)" regular expressions are rejected. Components the string leaves out match
// anything, except that a port left out after a given host means the default port.
class UrlPattern {
 public:
  enum Component { kProtocol, kUsername, kPassword, kHostname, kPort, kPathname, kSearch, kHash };
  static constexpr std::size_t kComponentCount = 8;

  static Expected<UrlPattern> parse(std::string_view constructor_string);
  bool matches(const Url& url) const;
  const std::string& component_text(Component c) const { return texts_[c]; }

 private:
  struct Token {
    enum class Kind { Char, AnyRun, SegmentFirst, SegmentRest };
    explicit Token(Kind k, char ch = 0) : kind(k), c(ch) {}
    Kind kind;
    char c = 0;
  };
  struct ComponentMatcher {
    std::vector<Token> tokens;
    char separator = 0;  // 0: none
    bool matches(std::string_view value) const;
  };
  static Expected<ComponentMatcher> compile(std::string_view text, Component c);

  std::array<std::string, kComponentCount> texts_;
  std::array<ComponentMatcher, kComponentCount> matchers_;
};

}  // namespace zorvik
