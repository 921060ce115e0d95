#include "window/page_request_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/url/percent_encoding.h"

namespace zorvik {
namespace {

constexpr std::string_view kApp = "https://app.quorin.site/vantor/";
const std::vector<std::string> kNoOwnSchemes;

struct Row {
  PageRequest::Kind kind;
  std::string_view target;
  bool features;
  PageDecision decision;
};

TEST(PageRequestPolicy, TargetSiteKindFeaturesAndSchemeGiveTheDecision) {
  using K = PageRequest::Kind;
  using D = PageDecision;
  const std::vector<std::string> own = {"orvane", "ipc"};
  const Row rows[] = {
      // Another site: a link or a featureless window.open leaves for the browser; features
      // (a sign-in popup) keep it in the app.
      {K::Link, "https://help.example/guide", false, D::OpenInBrowser},
      {K::Link, "http://help.example/", false, D::OpenInBrowser},
      {K::Script, "https://docs.example/shared/1", false, D::OpenInBrowser},
      {K::Script, "https://id.example/authorize?client=z", true, D::OpenInApp},
      // The app's own site means scheme, host and port alike.
      {K::Link, "https://app.quorin.site/vantor/help", false, D::OpenInApp},
      {K::Script, "https://app.quorin.site/other", false, D::OpenInApp},
      {K::Link, "http://app.quorin.site/vantor/", false, D::OpenInBrowser},
      {K::Link, "https://app.quorin.site:8443/vantor/", false, D::OpenInBrowser},
      {K::Link, "https://sub.app.quorin.site/", false, D::OpenInBrowser},
      // The program's own schemes, in either platform's form, and the engine's own.
      {K::Link, "orvane://localhost/index.html", false, D::OpenInApp},
      {K::Link, "http://orvane.localhost/index.html", false, D::OpenInApp},
      {K::Script, "about:blank", true, D::OpenInApp},
      {K::Script, "about:blank", false, D::OpenInApp},
      // Mail and phone go to the system, with or without features, as a navigation too.
      {K::Link, "mailto:support@quorin.site", false, D::HandToSystem},
      {K::Script, "tel:+4930123456", true, D::HandToSystem},
      {K::Navigation, "mailto:support@quorin.site?subject=Hi", false, D::HandToSystem},
      {K::Navigation, "TEL:+4930123456", false, D::HandToSystem},
      // Every other scheme is refused, features or not; file: is never opened.
      {K::Link, "ms-msdt:/id PCWDiagnostic", false, D::Refuse},
      {K::Script, "ms-msdt:/id PCWDiagnostic", true, D::Refuse},
      {K::Navigation, "ms-msdt:/id PCWDiagnostic", false, D::Refuse},
      {K::Navigation, "file:///etc/passwd", false, D::Refuse},
      {K::Script, "file:///C:/Windows/System32/calc.exe", true, D::Refuse},
      {K::Navigation, "search-ms:query=x", false, D::Refuse},
      {K::Navigation, "ftp://files.example/", false, D::Refuse},
      {K::Link, "not a url", false, D::Refuse},
      // Navigations of the window itself stay as they are: other sites, redirects, own pages.
      {K::Navigation, "https://id.example/authorize", false, D::Proceed},
      {K::Navigation, "https://app.quorin.site/vantor/", false, D::Proceed},
      {K::Navigation, "orvane://localhost/", false, D::Proceed},
      {K::Navigation, "about:blank", false, D::Proceed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    PageRequest request{row.kind, row.target, kApp, row.features, true};
    EXPECT_EQ(decide_page_request(request, own).decision, row.decision);
  }
}

TEST(PageRequestPolicy, WithoutAnAppAddressNoOtherSiteCountsAsTheApps) {
  PageRequest request{PageRequest::Kind::Link, "https://help.example/", "not a url", false, true};
  EXPECT_EQ(decide_page_request(request, kNoOwnSchemes).decision, PageDecision::OpenInBrowser);
  request.target = "ipc://localhost/x";
  EXPECT_EQ(decide_page_request(request, kNoOwnSchemes).decision, PageDecision::Refuse);
}

// What may leave the app for the system, and the exact string it gets: only http(s) to another
// site, mailto: and tel:, only from a user gesture, re-serialised and encoded, never longer than
// 2048 characters. A Navigation row stands for every frame of a page, the top one, an iframe or a
// popup's: the rule has no input that tells them apart, so none of them can be treated otherwise.
struct HandOverRow {
  PageRequest::Kind kind;
  std::string_view target;
  bool gesture;
  PageDecision decision;
  std::string_view handed_over;  // system_uri; empty when nothing is handed over
};

TEST(PageRequestPolicy, OnlyAGestureHandsOverAndOnlyTheEncodedStringLeaves) {
  using K = PageRequest::Kind;
  using D = PageDecision;
  const std::vector<std::string> own = {"orvane", "ipc"};
  const HandOverRow rows[] = {
      // Another site: to the browser on a click, from a link or a featureless window.open.
      {K::Link, "https://help.example/guide?from=zorvik", true, D::OpenInBrowser,
       "https://help.example/guide?from=zorvik"},
      {K::Link, "https://help.example/guide", false, D::Refuse, ""},
      {K::Script, "https://docs.example/shared/1", true, D::OpenInBrowser,
       "https://docs.example/shared/1"},
      {K::Script, "https://docs.example/shared/1", false, D::Refuse, ""},
      // Mail and phone, from any frame: a gesture or nothing.
      {K::Navigation, "mailto:support@quorin.site?subject=Hi there&body=x", true, D::HandToSystem,
       "mailto:support@quorin.site?subject=Hi%20there&body=x"},
      {K::Navigation, "mailto:support@quorin.site", false, D::Refuse, ""},
      {K::Link, "tel:+4930123456", true, D::HandToSystem, "tel:+4930123456"},
      {K::Script, "tel:+4930123456", false, D::Refuse, ""},
      // Quotes, spaces and shell metacharacters never reach a command line as themselves, so a
      // handler registered as "app.exe" "%1" gets one argument.
      {K::Navigation, "tel:+49 30 \"1\" --profile \"x", true, D::HandToSystem,
       "tel:+49%2030%20%221%22%20--profile%20%22x"},
      {K::Navigation, "tel:1^2|3<4>5`6{7}8\\9'0!$()*", true, D::HandToSystem,
       "tel:1%5E2%7C3%3C4%3E5%606%7B7%7D8%5C9%270%21%24%28%29%2A"},
      {K::Link, "https://help.example/a\"b c/(d)!*?q='x'", true, D::OpenInBrowser,
       "https://help.example/a%22b%20c/%28d%29%21%2A?q=%27x%27"},
      // Escapes stay as they are; a "%" that begins none is escaped itself.
      {K::Link, "https://help.example/100%/%41%zz", true, D::OpenInBrowser,
       "https://help.example/100%25/%41%25zz"},
      // Outside ASCII: the host as the URL standard writes it, the rest percent-encoded.
      {K::Link, "https://b\u00fccher.example/\u00e4", true, D::OpenInBrowser,
       "https://xn--bcher-kva.example/%C3%A4"},
      {K::Navigation, "mailto:\u00fc@quorin.site", true, D::HandToSystem,
       "mailto:%C3%BC@quorin.site"},
      // Controls the engine may hand over are dropped or encoded by the URL standard first.
      {K::Navigation, "mailto:a@b.example?subject=x\ty\nz", true, D::HandToSystem,
       "mailto:a@b.example?subject=xyz"},
      // Nothing else is handed over, gesture or not.
      {K::Navigation, "ms-msdt:/id PCWDiagnostic", true, D::Refuse, ""},
      {K::Link, "search-ms:query=x", true, D::Refuse, ""},
      {K::Navigation, "file:///C:/Windows/System32/calc.exe", true, D::Refuse, ""},
      // What stays in the app needs no gesture and hands nothing over.
      {K::Link, "https://app.quorin.site/vantor/help", false, D::OpenInApp, ""},
      {K::Navigation, "https://id.example/authorize", false, D::Proceed, ""},
      {K::Navigation, "javascript:void(0)", false, D::Proceed, ""},
  };
  for (const HandOverRow& row : rows) {
    SCOPED_TRACE(std::string(row.target) + (row.gesture ? " with" : " without") + " a gesture");
    const PageVerdict verdict =
        decide_page_request(PageRequest{row.kind, row.target, kApp, false, row.gesture}, own);
    EXPECT_EQ(verdict.decision, row.decision);
    EXPECT_EQ(verdict.system_uri, row.handed_over);
    EXPECT_EQ(verdict.refusal.empty(), row.decision != D::Refuse) << verdict.refusal;
  }
}

TEST(PageRequestPolicy, AnAddressLongerThanTheCapIsRefusedNotCut) {
  const auto mail = [](std::size_t length) {
    const std::string head = "mailto:a@b.example?body=";
    return head + std::string(length - head.size(), 'x');
  };
  for (const std::size_t length : {kMaxSystemUriLength, kMaxSystemUriLength + 1}) {
    SCOPED_TRACE(length);
    const std::string target = mail(length);
    const PageVerdict verdict = decide_page_request(
        PageRequest{PageRequest::Kind::Link, target, kApp, false, true}, kNoOwnSchemes);
    if (length <= kMaxSystemUriLength) {
      EXPECT_EQ(verdict.decision, PageDecision::HandToSystem);
      EXPECT_EQ(verdict.system_uri, target);
    } else {
      EXPECT_EQ(verdict.decision, PageDecision::Refuse);
      EXPECT_NE(verdict.refusal.find("longer than 2048"), std::string::npos) << verdict.refusal;
    }
  }
  // The cap counts the encoded string: 700 spaces are 2100 characters once encoded.
  const std::string spaces = "mailto:a@b.example?body=" + std::string(700, ' ') + "x";
  EXPECT_EQ(decide_page_request(PageRequest{PageRequest::Kind::Link, spaces, kApp, false, true},
                                kNoOwnSchemes)
                .decision,
            PageDecision::Refuse);
}

TEST(PageRequestPolicy, TheSystemStringHoldsOnlyTheKeptCharactersAndDecodesToTheInput) {
  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte)
    every_byte += static_cast<char>(byte);
  const std::string out = system_uri(every_byte);
  for (char c : out)
    EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                std::string_view("-._~:/?#[]@&+,;=%").find(c) != std::string_view::npos)
        << static_cast<int>(static_cast<unsigned char>(c));
  EXPECT_EQ(percent_decode(out), every_byte);
}

TEST(PageRequestPolicy, TheRefusalIsOneLineOfBoundedLengthWithWhatALogMayCarry) {
  // Only what loggable_url keeps: no query, fragment or credentials, and of an address without an
  // authority only its scheme.
  EXPECT_EQ(refused_request_line("ms-msdt:/id x"),
            "refused a page's request to open ms-msdt:\u2026");
  EXPECT_EQ(refused_request_line("ftp://ana:pw@files.example/a/b?token=1#top"),
            "refused a page's request to open ftp://files.example/a/b?\u2026");
  EXPECT_EQ(refused_request_line("mailto:x@quorin.site", "no user gesture"),
            "refused a page's request to open mailto:\u2026 (no user gesture)");
  const std::string line =
      refused_request_line("https://help.example/a\nb/" + std::string(500, 'a'), "why");
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_LT(line.size(), 270u);
  EXPECT_TRUE(line.ends_with("... (why)")) << line;
  EXPECT_EQ(failed_launch_line("mailto:x@quorin.site?subject=secret", "no handler\n"),
            "no program opens mailto:\u2026: no handler");
}

}  // namespace
}  // namespace zorvik
