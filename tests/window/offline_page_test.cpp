/*
 * Tests the offline page and the rules around it. The page is built from `OfflinePageContent`,
 * with escaped error text, a policy that allows no script or connection, and a Retry link to the
 * hosted address. The tests also cover how the page's language is picked from a preferred-language
 * string, which failed addresses count as the hosted origin, and how the pause between automatic
 * retries grows.
 */
#include "window/offline_page.h"

#include <gtest/gtest.h>

namespace zorvik {
namespace {

// Fixed product, hosted address and host; only the error text and the language vary between tests.
OfflinePageContent content(std::string_view error,
                           OfflinePageLanguage language = OfflinePageLanguage::English) {
  return {"Zorvik", "https://quorin.site/vantor/", "quorin.site", error, language};
}

TEST(OfflinePage, NamesTheProductTheHostAndTheErrorAndRetriesTheHostedAddress) {
  // Quotes in the error text must come out as `&quot;` while the rest stays readable.
  std::string html = offline_page_html(content("Error resolving \"quorin.site\": Name or service"));
  EXPECT_NE(html.find("<h1>Zorvik</h1>"), std::string::npos);
  EXPECT_NE(html.find("The server at quorin.site cannot be reached right now."), std::string::npos);
  EXPECT_NE(html.find("Error resolving &quot;quorin.site&quot;: Name or service"),
            std::string::npos);
  EXPECT_NE(html.find("<a class=\"retry\" href=\"https://quorin.site/vantor/\">Retry</a>"),
            std::string::npos);
  EXPECT_NE(html.find("<html lang=\"en\">"), std::string::npos);
}

// The error text tries both a script tag and an event-handler attribute. Both must appear only
// escaped, and the meta policy must set default-src 'none' with inline styles only.
TEST(OfflinePage, CarriesNoScriptAndForbidsEveryScriptAndConnection) {
  // An error text is whatever the network stack says; it must stay text.
  std::string html = offline_page_html(
      content("<script>window.ipc.postMessage('x')</script><img src=x onerror=alert(1)>"));
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("<img"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;window.ipc.postMessage(&#39;x&#39;)&lt;/script&gt;"),
            std::string::npos);
  EXPECT_NE(html.find("content=\"default-src 'none'; style-src 'unsafe-inline'\""),
            std::string::npos);
}

TEST(OfflinePage, SimplifiedChineseTexts) {
  std::string html = offline_page_html(content("x", OfflinePageLanguage::SimplifiedChinese));
  EXPECT_NE(html.find("<html lang=\"zh-CN\">"), std::string::npos);
  EXPECT_NE(html.find("暂时无法连接 quorin.site 的服务器。"), std::string::npos);
  EXPECT_NE(html.find(">重试</a>"), std::string::npos);
}

// Selects Chinese for "zh" alone or followed by "_" or "-"; a longer code that starts with "zh"
// stays English, as do "C" and an empty string.
TEST(OfflinePage, LanguageFollowsTheFirstPreferredLanguage) {
  struct Row {
    const char* preferred;
    OfflinePageLanguage expected;
  };
  const Row rows[] = {
      {"zh_CN.UTF-8", OfflinePageLanguage::SimplifiedChinese},
      {"zh", OfflinePageLanguage::SimplifiedChinese},
      {"zh-Hans", OfflinePageLanguage::SimplifiedChinese},
      {"en_US.UTF-8", OfflinePageLanguage::English},
      {"C", OfflinePageLanguage::English},
      {"", OfflinePageLanguage::English},
      {"zha", OfflinePageLanguage::English},  // Zhuang, not Chinese
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.preferred);
    EXPECT_EQ(offline_page_language(row.preferred), row.expected);
  }
}

// A match needs the same scheme, the host in any letter case, and the same port, where an explicit
// 443 equals the https default. Subdomains and other ports do not match, and text that is not a
// URL gives false.
TEST(OfflinePage, OnlyFailuresOnTheHostedOriginShowIt) {
  struct Row {
    const char* failed;
    bool expected;
  };
  const Row rows[] = {
      {"https://quorin.site/vantor/", true},       {"https://quorin.site/vantor/inner?x=1", true},
      {"https://QUORIN.site:443/", true},          {"http://quorin.site/vantor/", false},
      {"https://quorin.site:8443/vantor/", false}, {"https://evil.example/vantor/", false},
      {"https://sub.quorin.site/", false},         {"not a url", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.failed);
    EXPECT_EQ(is_hosted_address_failure(row.failed, "https://quorin.site/vantor/"), row.expected);
  }
}

// The pause doubles from 2 s per attempt and stops at 60 s. Attempts of 1000 and the largest
// unsigned value must also give 60, so the doubling must not overflow.
TEST(OfflinePage, RetryPausesGrowFromSecondsToAMinute) {
  const long expected[] = {2, 4, 8, 16, 32, 60, 60, 60};
  for (unsigned attempt = 0; attempt < std::size(expected); ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_EQ(offline_retry_delay(attempt).count(), expected[attempt]);
  }
  EXPECT_EQ(offline_retry_delay(1000).count(), 60);
  EXPECT_EQ(offline_retry_delay(~0u).count(), 60);
}

}  // namespace
}  // namespace zorvik
