// Decides arbitrary page requests (the first byte picks the kind, the gesture and the window
// features; the rest is the address the engine reports) and checks what may leave the app: only
// http, https, mailto and tel, only from a gesture, only as a string of the kept characters and
// escapes, at most kMaxSystemUriLength long, that parses to the same scheme; a refusal is one line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/url/percent_encoding.h"
#include "common/url/url.h"
#include "window/page_request_policy.h"

namespace {

void check(bool condition, const char* what, std::string_view target) {
  if (condition)
    return;
  std::fprintf(stderr, "invariant broken: %s (target %.*s)\n", what,
               static_cast<int>(target.size()), target.data());
  std::abort();
}

bool kept(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("-._~:/?#[]@&+,;=").find(c) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  using zorvik::PageDecision;
  const std::uint8_t flags = data[0];
  const std::string target(reinterpret_cast<const char*>(data + 1), size - 1);
  zorvik::PageRequest request;
  request.kind = static_cast<zorvik::PageRequest::Kind>(flags % 3);
  request.target = target;
  request.app_address = "https://app.quorin.site/vantor/";
  request.window_features = (flags & 0x10) != 0;
  request.user_gesture = (flags & 0x20) != 0;
  const std::vector<std::string> own = {"orvane", "ipc"};
  const zorvik::PageVerdict verdict = zorvik::decide_page_request(request, own);

  const bool handed = verdict.decision == PageDecision::OpenInBrowser ||
                      verdict.decision == PageDecision::HandToSystem;
  check(handed == !verdict.system_uri.empty(), "a string without a hand-over, or none with one",
        target);
  check(verdict.refusal.empty() == (verdict.decision != PageDecision::Refuse),
        "a refusal line without a refusal, or none with one", target);
  check(verdict.refusal.find('\n') == std::string::npos &&
            verdict.refusal.find('\r') == std::string::npos,
        "a refusal of more than one line", target);
  if (!handed)
    return 0;
  check(request.user_gesture, "handed over without a gesture", target);
  const std::string& uri = verdict.system_uri;
  check(uri.size() <= zorvik::kMaxSystemUriLength, "longer than the cap", target);
  for (std::size_t i = 0; i < uri.size(); ++i)
    check(kept(uri[i]) ||
              (uri[i] == '%' && i + 2 < uri.size() && zorvik::hex_digit_value(uri[i + 1]) >= 0 &&
               zorvik::hex_digit_value(uri[i + 2]) >= 0),
          "a character outside the kept set", target);
  auto parsed = zorvik::Url::parse(uri);
  check(parsed.ok(), "the handed string does not parse", target);
  const std::string_view scheme = parsed->scheme();
  check(scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel",
        "a scheme that may not leave the app", target);
  check((scheme == "mailto" || scheme == "tel") == (verdict.decision == PageDecision::HandToSystem),
        "mail or phone not to the system's handler", target);
  return 0;
}
