// The WebView2 side of a web view's page loads (window/page_loads.h): the main frame's
// navigations pass the page-request policy (page_requests.h) and are reported to the core's
// PageLoads, and what it decides — opening an address, the offline page, a retry after a pause —
// is carried out on the web view and its host window.
#include <algorithm>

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
  LPWSTR raw = nullptr;
  const HRESULT hr = args->get_Uri(&raw);
  std::string uri;
  if (take_string(hr, raw, uri) && SUCCEEDED(args->get_NavigationId(&id)))
    started_navigations[id] = std::move(uri);
  loads->navigation_started();
}

void WebView2Host::Core::navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) {
  BOOL success = FALSE;
  WebErrorStatus status = 0;
  UINT64 id = 0;
  if (FAILED(args->get_IsSuccess(&success)))
    return;
  std::string uri;
  if (SUCCEEDED(args->get_NavigationId(&id)))
    if (auto found = started_navigations.find(id); found != started_navigations.end()) {
      uri = std::move(found->second);
      started_navigations.erase(found);
    }
  if (success) {
    loads->committed();
    loads->finished();
    return;
  }
  if (FAILED(args->get_WebErrorStatus(&status)))
    status = 0;
  if (uri.empty() && webview) {
    LPWSTR raw = nullptr;
    const HRESULT hr = webview->get_Source(&raw);
    if (!take_string(hr, raw, uri))
      uri.clear();
  }
  loads->load_failed({uri, status == kWebErrorOperationCanceled, web_error_text(status)});
}

void WebView2Host::Core::open(const std::string& url) {
  if (webview)
    webview->Navigate(widen(url).c_str());
}

// A page from NavigateToString has no address of its own, let alone the hosted origin's; its
// Retry link and the automatic retries open the hosted address again.
void WebView2Host::Core::show_offline_page(const std::string& html, const std::string&) {
  if (webview)
    webview->NavigateToString(widen(html).c_str());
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

}  // namespace zorvik::webview2
