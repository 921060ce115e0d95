/*
 * Builds the offline page as one HTML string from fixed language tables and caller values, chooses
 * its language from a locale string, tests whether a failed address shares the hosted origin, and
 * computes the retry pause. Table text goes in unescaped, while every caller-supplied value passes
 * through append_escaped.
 */
#include "window/offline_page.h"

#include <algorithm>

#include "common/url/url.h"

namespace zorvik {
namespace {

constexpr std::chrono::seconds kFirstRetryDelay{2};
constexpr std::chrono::seconds kLongestRetryDelay{60};

// Holds one language's fixed sentences. The host goes between the two unreachable parts, so each
// language can order that sentence its own way.
struct Texts {
  std::string_view lang;
  std::string_view unreachable_before_host;
  std::string_view unreachable_after_host;
  std::string_view retrying;
  std::string_view retry;
};

constexpr Texts kEnglish{"en", "The server at ", " cannot be reached right now.",
                         "Check your network connection. The program tries again by itself.",
                         "Retry"};
constexpr Texts kSimplifiedChinese{"zh-CN", "暂时无法连接 ", " 的服务器。",
                                   "请检查网络连接，程序会自动重试。", "重试"};

// Escapes all five HTML-special characters, quotes included, so the same function serves both
// element text and the double-quoted href attribute.
void append_escaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
}

}  // namespace

std::string offline_page_html(const OfflinePageContent& content) {
  const Texts& t =
      content.language == OfflinePageLanguage::SimplifiedChinese ? kSimplifiedChinese : kEnglish;
  std::string html;
  html += "<!doctype html>\n<html lang=\"";
  html += t.lang;
  // style-src 'unsafe-inline' is needed because the page's whole CSS sits in an inline style
  // block.
  html +=
      "\">\n<head>\n<meta charset=\"utf-8\" />\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'\" />\n"
      "<meta name=\"color-scheme\" content=\"light dark\" />\n<title>";
  append_escaped(html, content.product_name);
  html +=
      "</title>\n<style>\n"
      "body { margin: 0; height: 100vh; display: grid; place-items: center; background: #fcfcfc;"
      " color: #172125; font: 14px -apple-system, BlinkMacSystemFont, system-ui, sans-serif; }\n"
      "main { max-width: 36em; padding: 0 24px; text-align: center; }\n"
      "p { color: #697176; }\n"
      ".error { font-size: 11px; color: #8b9398; overflow-wrap: anywhere; }\n"
      ".retry { display: inline-block; margin-top: 12px; padding: 10px 28px; border-radius: 6px;"
      " background: #172125; color: #fcfcfc; text-decoration: none; }\n"
      "@media (prefers-color-scheme: dark) {\n"
      "body { background: #15191c; color: #e6eaec; }\n"
      "p { color: #a2abb0; }\n"
      ".error { color: #7c868b; }\n"
      ".retry { background: #e6eaec; color: #15191c; }\n"
      "}\n"
      "</style>\n</head>\n<body>\n<main>\n<h1>";
  append_escaped(html, content.product_name);
  html += "</h1>\n<p>";
  html += t.unreachable_before_host;
  append_escaped(html, content.host);
  html += t.unreachable_after_host;
  html += "</p>\n<p>";
  html += t.retrying;
  html += "</p>\n<p class=\"error\">";
  append_escaped(html, content.error_text);
  html += "</p>\n<a class=\"retry\" href=\"";
  append_escaped(html, content.hosted_url);
  html += "\">";
  html += t.retry;
  html += "</a>\n</main>\n</body>\n</html>\n";
  return html;
}

OfflinePageLanguage offline_page_language(std::string_view preferred_language) {
  // substr(0, 2) on a shorter string simply returns it, so "" or "z" stay English.
  // Short-circuiting keeps index 2 in range, and the third-character test sends names like "zhx"
  // to English.
  bool chinese = preferred_language.substr(0, 2) == "zh" &&
                 (preferred_language.size() == 2 || preferred_language[2] == '_' ||
                  preferred_language[2] == '-' || preferred_language[2] == '.');
  return chinese ? OfflinePageLanguage::SimplifiedChinese : OfflinePageLanguage::English;
}

bool is_hosted_address_failure(std::string_view failed_url, std::string_view hosted_url) {
  auto failed = Url::parse(failed_url);
  auto hosted = Url::parse(hosted_url);
  if (!failed || !hosted)
    return false;
  // A hosted URL whose origin serialises as "null" never matches, even against another "null"
  // origin.
  std::string origin = hosted->origin();
  return origin != "null" && failed->origin() == origin;
}

std::chrono::seconds offline_retry_delay(unsigned attempt) {
  // Pauses run 2, 4, 8, 16 and 32 seconds, then 60 from attempt 5 on. This early return keeps the
  // shift from overflowing when attempts grow large.
  if (attempt >= 6)
    return kLongestRetryDelay;
  return std::min(kFirstRetryDelay * (1 << attempt), kLongestRetryDelay);
}

}  // namespace zorvik
