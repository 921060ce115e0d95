/*
 * Turns one request a page makes into a verdict, and carries out the verdicts that keep the
 * request out of the web view. decide_page_request parses the target, then checks it in a fixed
 * order: mail and phone schemes, the engine's internal and the program's own schemes, other
 * non-web schemes, frame navigations, scripted popups with window features, the app's own site,
 * and finally the browser. Anything handed to the system goes through hand_over, which requires a
 * user gesture and builds the address with system_uri. A refusal carries a log line, which
 * carry_out_elsewhere says.
 */
#include "window/page_request_policy.h"

#include <algorithm>

#include "common/log/log.h"
#include "common/text/ascii.h"
#include "common/url/percent_encoding.h"
#include "common/url/url.h"

namespace zorvik {
namespace {

// Schemes the engine resolves within the page and never hands to the system.
bool engine_internal(std::string_view scheme) {
  return scheme == "about" || scheme == "blob" || scheme == "data" || scheme == "javascript";
}

// An own scheme "orvane" matches both "orvane:..." and, under http or https only, the host
// "orvane.localhost". An empty list matches nothing.
bool is_own(const Url& target, std::span<const std::string> own_schemes) {
  const std::string_view scheme = target.scheme();
  const bool web = scheme == "http" || scheme == "https";
  return std::any_of(own_schemes.begin(), own_schemes.end(), [&](const std::string& own) {
    return scheme == own || (web && target.host() == own + ".localhost");
  });
}

// Every opaque origin serialises as "null", so it is excluded; otherwise two unrelated opaque
// origins would count as one site. An app address that does not parse matches nothing.
bool same_site(const Url& target, std::string_view app_address) {
  auto app = Url::parse(app_address);
  return app && app->origin() != "null" && app->origin() == target.origin();
}

// What a URL needs to keep its parts apart, and nothing a command line, a shell or a handler's
// own parser could read as more than one argument or as a command of its own.
constexpr bool kept_as_is(char c) {
  constexpr std::string_view kPunctuation = "-._~:/?#[]@&+,;=";
  return is_ascii_alphanumeric(c) || kPunctuation.find(c) != std::string_view::npos;
}

// Hands the request over, or refuses it when the user did not start it or the address is too
// long to hand over whole.
PageVerdict hand_over(PageDecision decision, const PageRequest& request, const Url& target) {
  // The gesture is checked before encoding, so a request without one is refused whatever its
  // length.
  if (!request.user_gesture)
    return {PageDecision::Refuse, {}, refused_request_line(request.target, "no user gesture")};
  std::string uri = system_uri(target.href());
  if (uri.empty())
    return {PageDecision::Refuse,
            {},
            refused_request_line(request.target, "longer than 2048 characters once encoded")};
  return {decision, std::move(uri), {}};
}

PageVerdict decided(PageDecision decision) {
  return {decision, {}, {}};
}

}  // namespace

PageVerdict decide_page_request(const PageRequest& request,
                                std::span<const std::string> own_schemes) {
  using Kind = PageRequest::Kind;
  auto target = Url::parse(request.target);
  if (!target)
    return {PageDecision::Refuse, {}, refused_request_line(request.target)};
  const std::string_view scheme = target->scheme();
  const bool navigation = request.kind == Kind::Navigation;
  // This comes before the Navigation case, so a frame navigating to mailto: or tel: is also
  // cancelled and handed over rather than proceeding.
  if (scheme == "mailto" || scheme == "tel")
    return hand_over(PageDecision::HandToSystem, request, *target);
  if (engine_internal(scheme) || is_own(*target, own_schemes))
    return decided(navigation ? PageDecision::Proceed : PageDecision::OpenInApp);
  if (scheme != "http" && scheme != "https")  // file: included
    return {PageDecision::Refuse, {}, refused_request_line(request.target)};
  if (navigation)
    return decided(PageDecision::Proceed);  // sign-in redirects and the like stay as they are
  // A scripted popup with window features stays in the app whatever its site, so the opened window
  // keeps its opener.
  if (request.kind == Kind::Script && request.window_features)
    return decided(PageDecision::OpenInApp);
  if (same_site(*target, request.app_address))
    return decided(PageDecision::OpenInApp);
  return hand_over(PageDecision::OpenInBrowser, request, *target);
}

// True when the verdict was carried out here. False leaves Proceed and OpenInApp for the backend
// to carry out.
bool carry_out_elsewhere(const PageVerdict& verdict,
                         const std::function<void(const std::string&)>& launch) {
  switch (verdict.decision) {
    case PageDecision::OpenInBrowser:
    case PageDecision::HandToSystem:
      launch(verdict.system_uri);
      return true;
    case PageDecision::Refuse:
      program_log().say(verdict.refusal);
      return true;
    case PageDecision::Proceed:
    case PageDecision::OpenInApp:
      break;
  }
  return false;
}

PageRequestContext page_request_context(const WebViewSetup& setup) {
  PageRequestContext context{setup.start_url, {}};
  for (const SchemeRegistration& registration : setup.schemes)
    context.own_schemes.push_back(registration.scheme);
  return context;
}

// The request is taken by value so that the context's app address can be set without changing the
// caller's request.
PageVerdict decide_page_request(PageRequest request, const PageRequestContext& context) {
  request.app_address = context.app_address;
  return decide_page_request(request, context.own_schemes);
}

std::string system_uri(std::string_view target) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(target.size());
  // For example, "a b" becomes "a%20b" (a space is 0x20, giving '2' then '0'), and "%zz" becomes
  // "%25zz" because that '%' begins no escape.
  for (std::size_t i = 0; i < target.size(); ++i) {
    const char c = target[i];
    const bool escape = c == '%' && i + 2 < target.size() && hex_digit_value(target[i + 1]) >= 0 &&
                        hex_digit_value(target[i + 2]) >= 0;
    if (kept_as_is(c) || escape) {
      out += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
    // The length is checked after every byte, so encoding stops as soon as the output passes the
    // limit. A result of exactly 2048 characters is kept.
    if (out.size() > kMaxSystemUriLength)
      return {};
  }
  return out;
}

std::string refused_request_line(std::string_view target, std::string_view why) {
  constexpr std::size_t kShown = 200;
  const std::string shown = loggable_url(target);
  std::string line = "refused a page's request to open ";
  // At most 200 characters of the loggable form are shown, each control byte as '?', so the log
  // line stays a single line. "..." marks a cut.
  for (char c : std::string_view(shown).substr(0, kShown))
    line += is_ascii_control(c) ? '?' : c;
  if (shown.size() > kShown)
    line += "...";
  if (!why.empty())
    line.append(" (").append(why).append(")");
  return line;
}

std::string failed_launch_line(std::string_view uri, std::string_view why) {
  std::string line = "no program opens ";
  line.append(loggable_url(uri)).append(": ");
  // Line breaks in the system's reason are dropped so that the log gets one line.
  for (char c : why)
    if (c != '\n' && c != '\r')
      line += c;
  return line;
}

}  // namespace zorvik
