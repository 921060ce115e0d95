#include <algorithm>
#include <cctype>
#include <random>

#include "runtime_state.h"

namespace standin {

// Exact names are looked up first; any other name starting with "net::ERR_CERT_" becomes
// kCertificateInvalid, and everything else becomes kErrorUnknown.
int web_error(const std::string& net_error) {
  static const std::pair<const char*, int> table[] = {
      {"net::ERR_NAME_NOT_RESOLVED", kHostNotResolved},
      {"net::ERR_NAME_RESOLUTION_FAILED", kHostNotResolved},
      {"net::ERR_CONNECTION_REFUSED", kCannotConnect},
      {"net::ERR_CONNECTION_FAILED", kCannotConnect},
      {"net::ERR_ADDRESS_UNREACHABLE", kCannotConnect},
      {"net::ERR_CONNECTION_TIMED_OUT", kTimeout},
      {"net::ERR_TIMED_OUT", kTimeout},
      {"net::ERR_CONNECTION_ABORTED", kConnectionAborted},
      {"net::ERR_CONNECTION_RESET", kConnectionReset},
      {"net::ERR_CONNECTION_CLOSED", kDisconnected},
      {"net::ERR_INTERNET_DISCONNECTED", kDisconnected},
      {"net::ERR_EMPTY_RESPONSE", kInvalidResponse},
      {"net::ERR_INVALID_RESPONSE", kInvalidResponse},
      {"net::ERR_INVALID_HTTP_RESPONSE", kInvalidResponse},
      {"net::ERR_ABORTED", kCanceled},
      {"net::ERR_TOO_MANY_REDIRECTS", kRedirectFailed},
      {"net::ERR_UNSAFE_REDIRECT", kRedirectFailed},
      {"net::ERR_INVALID_REDIRECT", kRedirectFailed},
      {"net::ERR_CERT_COMMON_NAME_INVALID", kCommonNameIncorrect},
      {"net::ERR_CERT_DATE_INVALID", kCertificateExpired},
      {"net::ERR_BAD_SSL_CLIENT_AUTH_CERT", kClientCertificate},
      {"net::ERR_CERT_REVOKED", kCertificateRevoked},
  };
  for (const auto& [name, status] : table)
    if (net_error == name)
      return status;
  return net_error.rfind("net::ERR_CERT_", 0) == 0 ? kCertificateInvalid : kErrorUnknown;
}

bool loaded_by_browser(const std::string& url) {
  static const char* const kSchemes[] = {"http",   "https",        "about",      "data", "blob",
                                         "file",   "javascript",   "filesystem", "ws",   "wss",
                                         "chrome", "chrome-error", "devtools"};
  const std::size_t colon = url.find(':');
  if (colon == std::string::npos)
    return true;
  std::string scheme = url.substr(0, colon);
  for (char& c : scheme)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::find(std::begin(kSchemes), std::end(kSchemes), scheme) != std::end(kSchemes);
}

// Index 0 of kResourceTypes is never matched, and a type found nowhere falls back to 16.
int resource_context(const std::string& type) {
  for (int i = 1; i < static_cast<int>(std::size(kResourceTypes)); ++i)
    if (type == kResourceTypes[i])
      return i;
  return 16;  // other
}

// The filters' wildcards: "*" any run of characters, "?" one.
bool wildcard_match(const std::string& pattern, const std::string& text) {
  // star keeps the last '*' seen and resume the text position it covers up to; on a mismatch the
  // star absorbs one more character. "a*c" against "abbc": 'a' matches, '*' is noted at t=1, 'c'
  // fails on 'b' twice with t moving to 2 and 3, then matches, and the pattern ends too, so the
  // result is true.
  std::size_t p = 0, t = 0, star = std::string::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  // Trailing stars match the empty rest, so "ab*" matches "ab".
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

// The response's header block as the runtime reads it: one "name: value" per line, lines ended
// by a line feed with or without a carriage return, blanks around the value dropped, lines without
// a colon or with an empty name left out.
std::vector<std::pair<std::string, std::string>> header_block(const std::string& block) {
  std::vector<std::pair<std::string, std::string>> out;
  for (std::string line : split(block, '\n')) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    // Only the first colon splits the line, so "Host: a:80" gives the name "Host" and the value
    // "a:80".
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos)
      continue;
    const auto trim = [](std::string text) {
      const std::size_t first = text.find_first_not_of(" \t");
      const std::size_t last = text.find_last_not_of(" \t");
      // When first is found, last is found too, so the length cannot underflow; a value of blanks
      // only becomes empty.
      return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    };
    std::string name = trim(line.substr(0, colon));
    if (!name.empty())
      out.emplace_back(std::move(name), trim(line.substr(colon + 1)));
  }
  return out;
}

std::string random_name(const char* prefix) {
  std::random_device source;
  char text[64];
  // Two random unsigned values in hex follow the prefix; snprintf cuts the result at 63
  // characters.
  std::snprintf(text, sizeof text, "%s%08x%08x", prefix, source(), source());
  return text;
}

// Made on first call and kept for the process, so every web view of this runtime sees the same
// name.
const std::string& binding_name() {
  static const std::string name = random_name("__standinHost");
  return name;
}
const std::string& dispatch_name() {
  static const std::string name = random_name("__standinDeliver");
  return name;
}

// Reads 64 KiB at a time until Read fails or returns no bytes; a failure part-way returns what was
// read so far, and a null stream gives an empty string.
std::string read_stream(IStream* stream) {
  std::string out;
  if (stream == nullptr)
    return out;
  char chunk[64 * 1024];
  for (;;) {
    ULONG got = 0;
    HRESULT hr = stream->Read(chunk, sizeof chunk, &got);
    if (FAILED(hr) || got == 0)
      return out;
    out.append(chunk, got);
  }
}

// Keyed by the map key each Browser also stores, so close_when_unused and exited can find and
// remove their own entry.
std::map<std::wstring, std::shared_ptr<Browser>>& browsers() {
  static std::map<std::wstring, std::shared_ptr<Browser>> all;
  return all;
}

// Browsers on their way out, kept until they have exited.
std::vector<std::shared_ptr<Browser>>& closing_browsers() {
  // Owning pointers keep a browser alive after it leaves browsers(), until exited() takes it out.
  static std::vector<std::shared_ptr<Browser>> all;
  return all;
}

// Cores are held weakly; expired or closed ones are skipped, so callers see only web views still
// in use.
std::vector<std::shared_ptr<Core>> Browser::live() {
  std::vector<std::shared_ptr<Core>> out;
  for (const auto& weak : cores)
    if (auto core = weak.lock(); core && !core->closed)
      out.push_back(core);
  return out;
}

std::shared_ptr<Core> Browser::core_for_target(const std::string& target) {
  // Returns nothing for an empty target even if a core's target is still empty.
  if (target.empty())  // also a page whose target is still being made
    return nullptr;
  for (auto& core : live())
    if (core->target == target)
      return core;
  return nullptr;
}

// The web views' filters, all of them, as the browser's interception patterns.
void Browser::update_interception() {
  json patterns = json::array();
  for (auto& core : live())
    for (const Filter& f : core->filters) {
      std::string escaped;
      // A backslash is the escape character in the patterns, so each literal one is doubled.
      for (char c : f.uri)
        escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
      json pattern = {{"urlPattern", escaped}, {"requestStage", "Request"}};
      // A context of 0 or out of range adds no resourceType, so the pattern covers every type.
      if (f.context > 0 && f.context < static_cast<int>(std::size(kResourceTypes)))
        pattern["resourceType"] = kResourceTypes[f.context];
      // An identical pattern from several web views is sent only once.
      if (std::find(patterns.begin(), patterns.end(), pattern) == patterns.end())
        patterns.push_back(pattern);
    }
  // Nothing is sent when the patterns and the on or off state are unchanged.
  if (patterns == fetch_patterns && intercepting == !patterns.empty())
    return;
  fetch_patterns = patterns;
  intercepting = !patterns.empty();
  // Requests of every target, preflights included, with the browser's CORS checks in force.
  if (intercepting)
    devtools->call("Fetch.enable", {{"patterns", patterns}});
  else
    devtools->call("Fetch.disable");
}

void Browser::on_event(const std::string& method, const json& params) {
  if (method == "Fetch.requestPaused") {
    const std::string frame = params.value("frameId", std::string());
    std::shared_ptr<Core> owner;
    std::vector<std::shared_ptr<Core>> all = live();
    // With several cores knowing the frame, the last one in live() order wins.
    for (auto& core : all)
      if (core->frames.count(frame))
        owner = core;
    // A request with no frame goes to the only live core when there is exactly one; with more it
    // is ambiguous and is continued unchanged below.
    if (!owner && frame.empty() && all.size() == 1)
      owner = all[0];  // a worker's request
    if (owner)
      return owner->resource_requested(params);
    // A request no core claims is let through so it does not stay paused.
    devtools->call("Fetch.continueRequest", {{"requestId", params.value("requestId", "")}});
  } else if (method == "Target.targetCreated") {
    const json& info = params.value("targetInfo", json::object());
    // Only page targets whose opener is a live core are queued as its popups, which match_popups
    // then pairs.
    if (auto opener = core_for_target(info.value("openerId", std::string()));
        opener && info.value("type", std::string()) == "page") {
      opener->popups.push_back(info.value("targetId", std::string()));
      opener->match_popups();
    }
  } else if (method == "Target.targetInfoChanged") {
    const json& info = params.value("targetInfo", json::object());
    if (auto core = core_for_target(info.value("targetId", std::string()))) {
      std::string title = info.value("title", std::string());
      // The title event is raised only when the title really changed.
      if (title != core->title) {
        core->title = title;
        core->events[kDocumentTitleChanged].raise(core->webview, nullptr);
      }
    }
  } else if (method == "Target.targetDestroyed") {
    // Any popup window for the target is destroyed first, whether or not a core owns the target.
    close_popup_window(params.value("targetId", std::string()));
    // A page the browser let close itself: the host is asked, as for window.close.
    if (auto core = core_for_target(params.value("targetId", std::string()))) {
      record({"page-closed-itself"});
      core->events[kWindowCloseRequested].raise(core->webview, nullptr);
    }
  }
}

// Once the program holds neither an environment nor a web view of it, the browser closes, as
// the runtime's does: closed, not ended, so that it keeps its profile (cookies among it) whole.
void Browser::close_when_unused() {
  // Nothing happens while already closing, while an environment or a live web view holds the
  // browser, or without a live DevTools connection to send the close through.
  if (closing || environments > 0 || !live().empty() || !devtools || !devtools->alive())
    return;
  closing = true;
  record({"browser-closing"});
  auto& all = browsers();
  // The entry is removed only if it is this browser, so a newer browser under the same key stays.
  if (auto it = all.find(key); it != all.end() && it->second.get() == this)
    all.erase(it);
  // Kept alive here until exited() runs.
  closing_browsers().push_back(shared_from_this());
  devtools->call("Browser.close");
}

void Browser::close_popup_window(const std::string& target) {
  auto it = popup_windows.find(target);
  if (it == popup_windows.end())
    return;
  if (IsWindow(it->second))
    DestroyWindow(it->second);
  popup_windows.erase(it);
}

void Browser::exited() {
  record({"browser-exited"});
  // Holding self keeps this browser alive while it removes itself from both lists.
  auto self = shared_from_this();
  // std::exchange empties popup_windows before any window is destroyed.
  for (const auto& [target, window] : std::exchange(popup_windows, {}))
    if (IsWindow(window))
      DestroyWindow(window);
  auto& all = browsers();
  if (auto it = all.find(key); it != all.end() && it->second == self)
    all.erase(it);
  std::erase(closing_browsers(), self);
  // Each pending wait is failed with E_FAIL; waits added while these run are not in this round.
  for (auto& wait : std::exchange(waiting, {}))
    wait(E_FAIL);
  // Live cores are told the browser process ended.
  for (auto& core : live())
    core->process_failed(kBrowserProcessExited);
  // The after_exit callbacks run last, once the browser has left both lists.
  for (auto& next : std::exchange(after_exit, {}))
    next();
}

}  // namespace standin
