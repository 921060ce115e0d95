#include "window/page_request_policy.h"

#include <algorithm>

#include "common/log/log.h"
#include "common/text/ascii.h"
#include "common/url/url.h"

namespace zorvik {
namespace {

// Schemes the engine resolves within the page and never hands to the system.
bool engine_internal(std::string_view scheme) {
  return scheme == "about" || scheme == "blob" || scheme == "data" || scheme == "javascript";
}

bool is_own(const Url& target, std::span<const std::string> own_schemes) {
  const std::string_view scheme = target.scheme();
  const bool web = scheme == "http" || scheme == "https";
  return std::any_of(own_schemes.begin(), own_schemes.end(), [&](const std::string& own) {
    return scheme == own || (web && target.host() == own + ".localhost");
  });
}

bool same_site(const Url& target, std::string_view app_address) {
  auto app = Url::parse(app_address);
  return app && app->origin() != "null" && app->origin() == target.origin();
}

}  // namespace

PageDecision decide_page_request(const PageRequest& request,
                                 std::span<const std::string> own_schemes) {
  using Kind = PageRequest::Kind;
  auto target = Url::parse(request.target);
  if (!target)
    return PageDecision::Refuse;
  const std::string_view scheme = target->scheme();
  const bool navigation = request.kind == Kind::Navigation;
  if (scheme == "mailto" || scheme == "tel")
    return PageDecision::HandToSystem;
  if (engine_internal(scheme) || is_own(*target, own_schemes))
    return navigation ? PageDecision::Proceed : PageDecision::OpenInApp;
  if (scheme != "http" && scheme != "https")
    return PageDecision::Refuse;  // file: included
  if (navigation)
    return PageDecision::Proceed;  // sign-in redirects and the like stay as they are
  if (request.kind == Kind::Script && request.window_features)
    return PageDecision::OpenInApp;
  return same_site(*target, request.app_address) ? PageDecision::OpenInApp
                                                 : PageDecision::OpenInBrowser;
}

PageRequestContext page_request_context(const WebViewSetup& setup) {
  PageRequestContext context{setup.start_url, {}};
  for (const SchemeRegistration& registration : setup.schemes)
    context.own_schemes.push_back(registration.scheme);
  return context;
}

PageDecision decide_page_request(PageRequest::Kind kind, std::string_view target,
                                 bool window_features, const PageRequestContext& context) {
  return decide_page_request(PageRequest{kind, target, context.app_address, window_features},
                             context.own_schemes);
}

std::string refused_request_line(std::string_view target) {
  constexpr std::size_t kShown = 200;
  const std::string shown = loggable_url(target);
  std::string line = "refused a page's request to open ";
  for (char c : std::string_view(shown).substr(0, kShown))
    line += is_ascii_control(c) ? '?' : c;
  if (shown.size() > kShown)
    line += "...";
  return line;
}

}  // namespace zorvik
