#include "window/page_request_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvik {
namespace {

constexpr std::string_view kApp = "https://app.quorin.site/vantor/";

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
    PageRequest request{row.kind, row.target, kApp, row.features};
    EXPECT_EQ(decide_page_request(request, own), row.decision);
  }
}

TEST(PageRequestPolicy, WithoutAnAppAddressNoOtherSiteCountsAsTheApps) {
  PageRequest request{PageRequest::Kind::Link, "https://help.example/", "not a url", false};
  EXPECT_EQ(decide_page_request(request, {}), PageDecision::OpenInBrowser);
  request.target = "ipc://localhost/x";
  EXPECT_EQ(decide_page_request(request, {}), PageDecision::Refuse);
}

// What the log may carry of the target (common/log/log.h), on one line of bounded length.
TEST(PageRequestPolicy, TheRefusalIsOneLineOfBoundedLength) {
  EXPECT_EQ(refused_request_line("ms-msdt:/id x"),
            "refused a page's request to open ms-msdt:\xE2\x80\xA6");
  EXPECT_EQ(refused_request_line("file:///home/ana/notes.txt?token=1"),
            "refused a page's request to open file:///home/ana/notes.txt?\xE2\x80\xA6");
  const std::string line = refused_request_line("file:///\n" + std::string(500, 'a'));
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_LT(line.size(), 260u);
}

}  // namespace
}  // namespace zorvik
