#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace zorvik {

// The page a window shows in place of the hosted application while the maker's host cannot be
// reached, and when the shell tries again. The page is plain HTML and CSS with a policy that
// forbids every script and connection, so nothing in it can reach the bridge; its Retry button is
// a link to the hosted address, the only address a retry ever opens.
//
//   auto html = offline_page_html({"Zorvik", "https://quorin.site/vantor/", "quorin.site",
//                                  "Connection refused", OfflinePageLanguage::English});

enum class OfflinePageLanguage { English, SimplifiedChinese };

struct OfflinePageContent {
  std::string_view product_name;  // the heading
  std::string_view hosted_url;    // the Retry link's target
  std::string_view host;          // named in the sentence
  std::string_view error_text;    // shown in small print; any text, escaped here
  OfflinePageLanguage language = OfflinePageLanguage::English;
};

std::string offline_page_html(const OfflinePageContent& content);

// Simplified Chinese for a user whose first preferred language is Chinese ("zh", "zh_CN.UTF-8",
// "zh-Hans"), English otherwise.
OfflinePageLanguage offline_page_language(std::string_view preferred_language);

// Whether a failed main-frame load of `failed_url` means the maker's host is out of reach: the
// failed address has the hosted address's origin. Failures elsewhere keep the engine's own page.
bool is_hosted_address_failure(std::string_view failed_url, std::string_view hosted_url);

// The pause before automatic retry number `attempt` (0 for the first after a failure): two
// seconds, doubling each time, never more than a minute.
std::chrono::seconds offline_retry_delay(unsigned attempt);

}  // namespace zorvik
