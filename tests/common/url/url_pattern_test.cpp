#include "common/url/url_pattern.h"

#include <gtest/gtest.h>

namespace zorvik {
namespace {

TEST(UrlPattern, MatchesUrlsComponentByComponent) {
  struct Row {
    const char* pattern;
    const char* url;
    bool matches;
  };
  const Row rows[] = {
      {"https://quorin.site/vantor/*", "https://quorin.site/vantor/app?x=1#h", true},
      {"https://quorin.site/vantor/*", "https://quorin.site/other/", false},
      {"https://quorin.site/vantor/*", "http://quorin.site/vantor/", false},
      {"https://quorin.site/vantor/*", "https://quorin.site:8443/vantor/", false},
      {"https://quorin.site:*/vantor/*", "https://quorin.site:8443/vantor/", true},
      {"https://*.example.com/*", "https://a.example.com/", true},
      {"https://*.example.com/*", "https://example.com/", false},
      {"https://:sub.example.com/*", "https://a.example.com/", true},
      {"https://:sub.example.com/*", "https://a.b.example.com/", false},
      {"https://example.com/books/:id", "https://example.com/books/12", true},
      {"https://example.com/books/:id", "https://example.com/books/12/x", false},
      {"https://example.com/books/:id", "https://example.com/books/", false},
      {"https://EXAMPLE.com/", "https://example.com/", true},
      {"https://example.com", "https://example.com/any/path?q", true},
      {"https://example.com/?q=1", "https://example.com/?q=1", true},
      {"https://example.com/?q=1", "https://example.com/?q=2", false},
      {"https://example.com/#top", "https://example.com/#top", true},
      {"https://example.com/#top", "https://example.com/#bottom", false},
      {"https://user@example.com/", "https://user@example.com/", true},
      {"https://user@example.com/", "https://other@example.com/", false},
      {"http://[\\:\\:1]:8080/*", "http://[::1]:8080/x", true},
      {"https://example.com/a\\*b", "https://example.com/a*b", true},
      {"https://example.com/a\\*b", "https://example.com/axb", false},
  };
  for (const Row& row : rows) {
    auto pattern = UrlPattern::parse(row.pattern);
    ASSERT_TRUE(pattern) << row.pattern << ": " << pattern.error().message;
    auto url = Url::parse(row.url);
    ASSERT_TRUE(url) << row.url;
    EXPECT_EQ(pattern->matches(*url), row.matches) << row.pattern << " ~ " << row.url;
  }
}

TEST(UrlPattern, RejectsWhatItDoesNotSupport) {
  for (const char* bad :
       {"example.com/*", "://x", "https://x/(\\d+)", "https://x/{a}?", "https://x/:id?",
        "https://x/*+", "https://x/:", "https://[::1/", "https://x/\\"})
    EXPECT_FALSE(UrlPattern::parse(bad)) << bad;
}

}  // namespace
}  // namespace zorvik
