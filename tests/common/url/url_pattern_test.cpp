#include "common/url/url_pattern.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace zorvik {
namespace {

// One constructor string: its canonical components (protocol, username, password, hostname,
// port, pathname, search, hash), URLs it matches and URLs it must not match.
struct Row {
  const char* pattern;
  std::array<const char*, UrlPattern::kComponentCount> components;
  std::vector<const char*> matches;
  std::vector<const char*> does_not_match;
};

void check(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pattern);
    auto pattern = UrlPattern::parse(row.pattern);
    ASSERT_TRUE(pattern) << pattern.error().message;
    for (std::size_t c = 0; c < UrlPattern::kComponentCount; ++c)
      EXPECT_EQ(pattern->component_text(static_cast<UrlPattern::Component>(c)), row.components[c])
          << "component " << c;
    for (const auto& [urls, expected] :
         {std::pair{&row.matches, true}, std::pair{&row.does_not_match, false}}) {
      for (const char* text : *urls) {
        auto url = Url::parse(text);
        ASSERT_TRUE(url) << text;
        EXPECT_EQ(pattern->matches(*url), expected) << text;
      }
    }
  }
}

TEST(UrlPattern, AHostnameWithoutAPortMeansTheDefaultPort) {
  check({
      {"https://example.com",
       {"https", "*", "*", "example.com", "", "*", "*", "*"},
       {"https://example.com/", "https://example.com:443/any/path?q#h"},
       {"https://example.com:8443/", "https://example.com:80/"}},
      {"foo://bar",
       {"foo", "*", "*", "bar", "", "*", "*", "*"},
       {"foo://bar", "foo://bar/x"},
       {"foo://bar:8080", "foo://baz"}},
      // A default port given is elided; the same number in another spelling is not.
      {"https://example.com:443/",
       {"https", "*", "*", "example.com", "", "/", "*", "*"},
       {"https://example.com/"},
       {"https://example.com:8443/"}},
      {"http://example.com:0080/",
       {"http", "*", "*", "example.com", "80", "/", "*", "*"},
       {},
       {"http://example.com/"}},
      {"https://example.com:8080?foo",
       {"https", "*", "*", "example.com", "8080", "/", "foo", "*"},
       {"https://example.com:8080/?foo"},
       {"https://example.com/?foo", "https://example.com:8081/?foo"}},
      {"https://example.com:*/",
       {"https", "*", "*", "example.com", "*", "/", "*", "*"},
       {"https://example.com/", "https://example.com:8443/"},
       {"https://example.com:8443/x"}},
  });
}

TEST(UrlPattern, AHashWithoutASearchMeansAnEmptySearch) {
  check({
      {"https://example.com/#foo",
       {"https", "*", "*", "example.com", "", "/", "", "foo"},
       {"https://example.com/#foo", "https://example.com/?#foo"},
       {"https://example.com/?x#foo", "https://example.com/#bar", "https://example.com/a#foo"}},
      {"https://example.com/a?b#c",
       {"https", "*", "*", "example.com", "", "/a", "b", "c"},
       {"https://example.com/a?b#c"},
       {"https://example.com/a?b", "https://example.com/a?b#d"}},
      // A search given leaves the hash open, as the standard has it.
      {"https://example.com/?q",
       {"https", "*", "*", "example.com", "", "/", "q", "*"},
       {"https://example.com/?q", "https://example.com/?q#any"},
       {"https://example.com/?r", "https://example.com/"}},
  });
}

TEST(UrlPattern, AnEmptyPathOfASpecialSchemeIsSlash) {
  check({
      {"https://example.com?foo",
       {"https", "*", "*", "example.com", "", "/", "foo", "*"},
       {"https://example.com/?foo", "https://example.com?foo"},
       {"https://example.com/a?foo", "https://example.com/?bar"}},
      {"https://example.com#foo",
       {"https", "*", "*", "example.com", "", "/", "", "foo"},
       {"https://example.com/#foo"},
       {"https://example.com/a#foo", "https://example.com/?a#foo"}},
      // Not special: the path stays empty.
      {"foo://bar?x",
       {"foo", "*", "*", "bar", "", "", "x", "*"},
       {"foo://bar?x"},
       {"foo://bar/?x"}},
      // Dot segments and percent-encoding as the URL parser does them.
      {"https://example.com/./a/../b c",
       {"https", "*", "*", "example.com", "", "/b%20c", "*", "*"},
       {"https://example.com/b c"},
       {"https://example.com/a/b%20c"}},
  });
}

TEST(UrlPattern, AnEscapedDelimiterStillEndsItsComponent) {
  check({
      {"https://foo\\:bar@example.com",
       {"https", "foo", "bar", "example.com", "", "*", "*", "*"},
       {"https://foo:bar@example.com/"},
       {"https://foo%3Abar@example.com/", "https://foo:baz@example.com/"}},
      {"https://example.com/*\\?foo",
       {"https", "*", "*", "example.com", "", "/*", "foo", "*"},
       {"https://example.com/x?foo"},
       {"https://example.com/x%3Ffoo", "https://example.com/x?bar"}},
      // Inside a component an escape only takes away the meaning of a pattern character.
      {"https://example.com/a\\*b",
       {"https", "*", "*", "example.com", "", "/a\\*b", "*", "*"},
       {"https://example.com/a*b"},
       {"https://example.com/axb"}},
      {"http://[\\:\\:1]:8080/*",
       {"http", "*", "*", "[\\:\\:1]", "8080", "/*", "*", "*"},
       {"http://[::1]:8080/x"},
       {"http://[::2]:8080/x", "http://[::1]/x"}},
  });
}

TEST(UrlPattern, AColonBeforeADigitIsNoGroupName) {
  check({
      {"https://example.com:8080/",
       {"https", "*", "*", "example.com", "8080", "/", "*", "*"},
       {"https://example.com:8080/"},
       {"https://example.com/", "https://example.com:8081/"}},
      {"https://example.com/a\\:1",
       {"https", "*", "*", "example.com", "", "/a\\:1", "*", "*"},
       {"https://example.com/a:1"},
       {"https://example.com/a:2"}},
      // ":" followed by a name start is a group.
      {"https://example.com/a:b",
       {"https", "*", "*", "example.com", "", "/a:b", "*", "*"},
       {"https://example.com/a1", "https://example.com/ab"},
       {"https://example.com/a", "https://example.com/a1/2"}},
  });
}

TEST(UrlPattern, HostnamesAreConvertedToAscii) {
  check({
      {"http://🚲.com/",
       {"http", "*", "*", "xn--h78h.com", "", "/", "*", "*"},
       {"http://🚲.com/", "http://xn--h78h.com/"},
       {"http://xn--h78h.org/"}},
      {"https://café.com/",
       {"https", "*", "*", "xn--caf-dma.com", "", "/", "*", "*"},
       {"https://café.com/", "https://CAFÉ.com/"},
       {"https://cafe.com/"}},
      {"https://EXAMPLE.com/",
       {"https", "*", "*", "example.com", "", "/", "*", "*"},
       {"https://example.com/"},
       {"https://example.org/"}},
      {"https://0x7f.0.0.1/",
       {"https", "*", "*", "127.0.0.1", "", "/", "*", "*"},
       {"https://127.0.0.1/"},
       {"https://127.0.0.2/"}},
      {"https://*.café.com/*",
       {"https", "*", "*", "*.xn--caf-dma.com", "", "/*", "*", "*"},
       {"https://a.café.com/x"},
       {"https://café.com/x", "https://a.cafe.com/x"}},
  });
}

TEST(UrlPattern, WildcardsNamedGroupsAndModifiers) {
  check({
      {"https://*.example.com/*",
       {"https", "*", "*", "*.example.com", "", "/*", "*", "*"},
       {"https://a.example.com/", "https://a.b.example.com/x/y"},
       {"https://example.com/", "https://a.example.org/"}},
      {"https://:sub.example.com/books/:id",
       {"https", "*", "*", ":sub.example.com", "", "/books/:id", "*", "*"},
       {"https://a.example.com/books/12"},
       {"https://a.b.example.com/books/12", "https://a.example.com/books/12/x",
        "https://a.example.com/books/"}},
      {"https://example.com/books/:id?",
       {"https", "*", "*", "example.com", "", "/books/:id?", "*", "*"},
       {"https://example.com/books", "https://example.com/books/12"},
       {"https://example.com/books/", "https://example.com/books/1/2"}},
      {"https://example.com/books/:id+",
       {"https", "*", "*", "example.com", "", "/books/:id+", "*", "*"},
       {"https://example.com/books/1", "https://example.com/books/1/2"},
       {"https://example.com/books", "https://example.com/books/1//2"}},
      {"https://example.com/books/:id*",
       {"https", "*", "*", "example.com", "", "/books/:id*", "*", "*"},
       {"https://example.com/books", "https://example.com/books/1/2"},
       {"https://example.com/books/"}},
      {"https://example.com/foo{/bar}?",
       {"https", "*", "*", "example.com", "", "/foo{/bar}?", "*", "*"},
       {"https://example.com/foo", "https://example.com/foo/bar"},
       {"https://example.com/foo/", "https://example.com/foo/baz"}},
      {"https://example.com/{x:a}*",
       {"https", "*", "*", "example.com", "", "/{x:a}*", "*", "*"},
       {"https://example.com/", "https://example.com/x1x2"},
       {"https://example.com/x", "https://example.com/y1"}},
      {"http{s}?://{:sub.}?example.com/",
       {"http{s}?", "*", "*", "{:sub.}?example.com", "", "/", "*", "*"},
       {"http://example.com/", "https://a.example.com/"},
       {"ftp://example.com/", "https://a.b.example.com/"}},
      // The pattern text is the standard's canonical form, not the input's.
      {"https://example.com/:name\\b(.*)",
       {"https", "*", "*", "example.com", "", "{/:name}b*", "*", "*"},
       {"https://example.com/1b", "https://example.com/1bxyz"},
       {"https://example.com/b"}},
      {"https://user:*@example.com/",
       {"https", "user", "*", "example.com", "", "/", "*", "*"},
       {"https://user:pw@example.com/", "https://user@example.com/"},
       {"https://other:pw@example.com/"}},
      {"data\\:text/plain,*",
       {"data", "*", "*", "", "", "text/plain,*", "*", "*"},
       {"data:text/plain,hello"},
       {"data:text/html,hello"}},
  });
}

TEST(UrlPattern, RefusalsSayWhy) {
  const std::pair<const char*, const char*> rows[] = {
      {"example.com/*", "URL pattern has no protocol: it must start with a scheme and \":\""},
      {"https://example.com/(\\d+)",
       "URL pattern pathname: the regular-expression group \"(\\d+)\" is not supported"},
      {"https://example.com/a(b", "URL pattern pathname: a \"(...)\" group is malformed"},
      {"https://example.com/:id/:id", "URL pattern pathname: the group name \"id\" is used twice"},
      {"https://example.com/{a", "URL pattern pathname: a \"{\" group is not closed by \"}\""},
      {"https://example.com/a}", "URL pattern pathname: \"}\" is out of place"},
      {"https://example.com/a\\", "URL pattern pathname: it ends in an unfinished \"\\\" escape"},
      // Cause 5: outside the port a ":" before a digit is neither a group nor plain text.
      {"https://example.com/a:1", "URL pattern pathname: \":\" is not followed by a group name"},
      {"https://[::1]/", "URL pattern hostname: \":\" is not followed by a group name"},
      {"https://example.com:8080x/", "URL pattern port: \"8080x\" is not a port number"},
      {"https://example.com:65536/",
       "URL pattern port: \"65536\" is not a port number: it is above 65535"},
      // Cause 6: hostnames the host parser refuses.
      {"https://exa mple.com/",
       "URL pattern hostname: \"exa mple.com\" is not a valid hostname: forbidden code point in "
       "host"},
      {"https://\xED\xA0\xBD.com/",
       "URL pattern hostname: \"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.com\" is not a valid "
       "hostname: domain contains a code point that is not allowed in domain names"},
      {"https://1.2.3.4.5/",
       "URL pattern hostname: \"1.2.3.4.5\" is not a valid hostname: IPv4 address with more than "
       "four parts"},
      {"http://[\\:\\:g]/",
       "URL pattern hostname: \"[::g]\" is not an IPv6 hostname: it has a character other than "
       "hex digits, \":\", \"[\" and \"]\""},
      {"http{(a)}://x",
       "URL pattern protocol: the regular-expression group \"(a)\" is not supported"},
  };
  for (const auto& [pattern, error] : rows) {
    auto parsed = UrlPattern::parse(pattern);
    ASSERT_FALSE(parsed) << pattern;
    EXPECT_EQ(parsed.error().message, error) << pattern;
  }
}

}  // namespace
}  // namespace zorvik
