// The WebView2 side of a web view's page loads (window/page_loads.h): the main frame's
// navigations pass the page-request policy (page_requests.h) and are reported to the core's
// PageLoads, and what it decides — opening an address, the offline page, a retry after a pause —
// is carried out on the web view and its host window.
#include <algorithm>

#include "common/log/log.h"
#include "common/system/windows_text.h"
#include "platform/win32/webview2/handler_types.h"
#include "platform/win32/webview2/host_core.h"
#include "platform/win32/webview2/hresult_text.h"
#include "platform/win32/webview2/page_requests.h"

namespace zorvik::webview2 {
namespace {

// What a failed navigation's COREWEBVIEW2_WEB_ERROR_STATUS says, for the offline page's small
// print.
const char* web_error_text(WebErrorStatus status) {
  static constexpr const char* kTexts[] = {
      "Unknown error",
      "The certificate's common name does not match the host",
      "The certificate has expired",
      "The client certificate contains errors",
      "The certificate has been revoked",
      "The certificate is invalid",
      "The server is unreachable",
      "The connection timed out",
      "The server's response was not valid HTTP",
      "The connection was aborted",
      "The connection was reset",
      "The network is disconnected",
      "The connection could not be made",
      "The host name could not be resolved",
      "The navigation was cancelled",
      "The redirect failed",
      "An unexpected error occurred",
      "Valid credentials are required",
      "Valid proxy credentials are required",
  };
  if (status < 0 || static_cast<std::size_t>(status) >= std::size(kTexts))
    return kTexts[0];
  return kTexts[status];
}

// The portable kind of a COREWEBVIEW2_WEB_ERROR_STATUS.
NavigationError navigation_error(WebErrorStatus status) {
  if (status >= kWebErrorCertificateCommonNameIsIncorrect &&
      status <= kWebErrorCertificateIsInvalid)
    return NavigationError::Certificate;
  switch (status) {
    case kWebErrorServerUnreachable:
    case kWebErrorCannotConnect:
      return NavigationError::CannotConnect;
    case kWebErrorHostNameNotResolved:
      return NavigationError::NameNotResolved;
    case kWebErrorTimeout:
      return NavigationError::TimedOut;
    case kWebErrorConnectionReset:
      return NavigationError::ConnectionLost;
    case kWebErrorDisconnected:
      return NavigationError::Offline;
    case kWebErrorOperationCanceled:
      return NavigationError::Cancelled;
    // Microsoft documents it for window.stop() after the answer and for an external scheme; a
    // navigation that becomes a download is reported so on current runtimes (observed, not
    // documented). The runtime tells none of them apart, and none means the host is down.
    case kWebErrorConnectionAborted:
      return NavigationError::Cancelled;
    default:
      return NavigationError::Other;
  }
}

// The status of the server's answer; 0 when none arrived (documented), or when the runtime
// predates ICoreWebView2NavigationCompletedEventArgs2.
int http_status_of(ICoreWebView2NavigationCompletedEventArgs* args) {
  ICoreWebView2NavigationCompletedEventArgs2* raw = nullptr;
  if (FAILED(args->QueryInterface(IID_ICoreWebView2NavigationCompletedEventArgs2,
                                  reinterpret_cast<void**>(&raw))) ||
      !raw)
    return 0;
  auto args2 = ComRef<ICoreWebView2NavigationCompletedEventArgs2>::adopt(raw);
  int status = 0;
  return SUCCEEDED(args2->get_HttpStatusCode(&status)) ? status : 0;
}

}  // namespace

Expected<void> WebView2Host::Core::watch_navigations() {
  std::weak_ptr<Core> weak = weak_from_this();
  EventRegistrationToken token{};
  auto starting = NavigationStarting::make(
      [weak](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        if (auto alive = weak.lock(); alive && args)
          alive->navigation_starting(args);
        return S_OK;
      });
  HRESULT hr = webview->add_NavigationStarting(starting.get(), &token);
  if (FAILED(hr))
    return make_error(webview2_error_text(hr));
  auto completed = NavigationCompleted::make(
      [weak](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
        if (auto alive = weak.lock(); alive && args)
          alive->navigation_completed(args);
        return S_OK;
      });
  if (FAILED(hr = webview->add_NavigationCompleted(completed.get(), &token)))
    return make_error(webview2_error_text(hr));
  return {};
}

void WebView2Host::Core::navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
  // What the page-request policy cancels never begins a page load: the page shown stays, and
  // so does the access it has.
  if (keep_navigation_out(page_policy, args))
    return;
  UINT64 id = 0;
  if (FAILED(args->get_NavigationId(&id)))
    return;
  LPWSTR raw = nullptr;
  const HRESULT hr = args->get_Uri(&raw);
  std::string uri;
  if (!take_string(hr, raw, uri))
    uri.clear();
  // A redirect starts again under the same id: the address is the one it ends at.
  started_navigations[id] = uri;
  loads->navigation_started(id);
}

void WebView2Host::Core::navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) {
  BOOL success = FALSE;
  UINT64 id = 0;
  if (FAILED(args->get_IsSuccess(&success)) || FAILED(args->get_NavigationId(&id)))
    return;
  // Only the address its start named: the page shown now may be another's, and a failure with
  // no start heard of (one the policy cancelled) is no failure to reach the hosted app.
  std::string uri;
  if (auto found = started_navigations.find(id); found != started_navigations.end()) {
    uri = std::move(found->second);
    started_navigations.erase(found);
  }
  if (success) {
    loads->committed(id);
    loads->finished(id);
    return;
  }
  WebErrorStatus status = kWebErrorUnknown;
  if (FAILED(args->get_WebErrorStatus(&status)))
    status = kWebErrorUnknown;
  loads->load_failed(
      id, {uri, http_status_of(args) != 0, navigation_error(status), web_error_text(status)});
  // The end of it too: a server's answer (a 404 page) is a page loaded.
  loads->finished(id);
}

void WebView2Host::Core::open(const std::string& url) {
  if (webview)
    webview->Navigate(widen(url).c_str());
}

// A page from NavigateToString has no address of its own, let alone the hosted origin's; its
// Retry link and the automatic retries open the hosted address again. What the runtime reports
// as its address when it starts is not documented, so PageLoads takes the next navigation.
std::optional<std::string> WebView2Host::Core::show_offline_page(const std::string& html,
                                                                 const std::string&) {
  if (webview)
    webview->NavigateToString(widen(html).c_str());
  return std::nullopt;
}

void WebView2Host::Core::schedule_retry(std::chrono::milliseconds delay) {
  if (host)
    SetTimer(host, kRetryTimer,
             static_cast<UINT>(std::max<long long>(USER_TIMER_MINIMUM, delay.count())), nullptr);
}

void WebView2Host::Core::cancel_retry() {
  if (host)
    KillTimer(host, kRetryTimer);
}

void WebView2Host::Core::say(const std::string& line) {
  program_log().say(line);
}

}  // namespace zorvik::webview2
