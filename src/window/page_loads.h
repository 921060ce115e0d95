#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window/navigation_failure.h"
#include "window/offline_page.h"
#include "window/webview_setup.h"

// What a web view does when its main frame loads, for both shells: the page-loaded event, and
// the offline page when the hosted address cannot be reached. The backend reports what its
// engine saw, each event under the engine's navigation it belongs to; PageLoads decides, and
// asks the backend's PageNavigator to carry it out.
//
// A failed main-frame navigation is judged by judge_failed_navigation
// (window/navigation_failure.h). When the answer is the offline page (window/offline_page.h), it
// is shown in place of the engine's error page, and once it shows the hosted address is opened
// again: at once when the system reports the network back or a resume from sleep, otherwise after
// offline_retry_delay(attempt). A real page that commits starts the pauses afresh. While the
// offline page is the document shown, nothing of the page reaches the program: PageAccess is
// closed, and the handlers given to the web view refuse everything. A live page is never
// reloaded: the app handles its own reconnection.
//
// Every event names its navigation, so one that another has replaced cannot be mistaken for it:
// an offline page whose own load is superseded or stopped leaves access open, schedules no retry
// and swallows no page-loaded event of the page that replaced it.
//
//   PageLoads loads(HostedPage{url, "Zorvik", language, "main"}, navigator, access, loaded);
//   // backend, as its engine reports navigation 7:
//   loads.navigation_started(7);
//   loads.load_failed(7, {"https://quorin.site/vantor/", false, NavigationError::CannotConnect,
//                         "Connection refused"});
//
// One per web view; UI thread only.

namespace zorvik {

// Whether a page may reach the program's handlers: closed while the offline page is shown.
// Shared by the web view's handlers, which any thread may ask.
class PageAccess {
 public:
  bool open() const { return !closed_.load(std::memory_order_acquire); }
  void set_open(bool open) { closed_.store(!open, std::memory_order_release); }

 private:
  std::atomic<bool> closed_{false};
};

// Puts every handler of `setup` behind `access`: while it is closed, scheme requests are answered
// "403 Forbidden" and posted messages are dropped, unread.
void put_handlers_behind(WebViewSetup& setup, std::shared_ptr<const PageAccess> access);

// What PageLoads asks of the web view.
class PageNavigator {
 public:
  virtual ~PageNavigator() = default;
  // Loads `url` in the main frame.
  virtual void open(const std::string& url) = 0;
  // Shows `html` in the main frame in place of the failed load of `failed_url`. Returns the
  // address the engine reports for that document when it commits, where no page of the app's
  // commits; nothing when the engine does not say (PageLoads then takes the next navigation that
  // begins for it).
  virtual std::optional<std::string> show_offline_page(const std::string& html,
                                                       const std::string& failed_url) = 0;
  // Calls PageLoads::retry_due after `delay`, replacing a call already scheduled.
  virtual void schedule_retry(std::chrono::milliseconds delay) = 0;
  virtual void cancel_retry() = 0;
  // One line of what happened, for the program's log (common/log/log.h); it names no URL's query
  // or fragment.
  virtual void say(const std::string& line) = 0;
};

// The engine's name for one main-frame navigation: WebView2's navigation id, or a number the
// backend gives each load WebKitGTK starts.
using NavigationId = std::uint64_t;

struct HostedPage {
  std::string url;           // the address a retry opens
  std::string product_name;  // the offline page's heading
  OfflinePageLanguage language = OfflinePageLanguage::English;
  std::string label;  // the window's, in what the program says
};

// What the engine says of a failed main-frame navigation.
struct LoadFailure {
  std::string_view url;  // the address that failed; empty when the engine did not say
  bool server_answered = false;
  NavigationError error = NavigationError::Other;
  std::string_view description;  // the engine's words, shown in small print
};

class PageLoads {
 public:
  PageLoads(HostedPage hosted, PageNavigator& navigator, std::shared_ptr<PageAccess> access,
            std::function<void()> on_page_loaded);
  PageLoads(const PageLoads&) = delete;
  PageLoads& operator=(const PageLoads&) = delete;

  // Navigation `id` of the main frame begins (the offline page's own included).
  void navigation_started(NavigationId id);
  // Navigation `id` failed. True when the offline page is shown in its place, so that the
  // engine's own error page is not. A server's answer (a 404, a 401) is a page, loaded once the
  // navigation finishes.
  bool load_failed(NavigationId id, const LoadFailure& failure);
  // Navigation `id` committed its document in the main frame, at `address` where the engine says.
  void committed(NavigationId id, std::string_view address = {});
  // Navigation `id` ended, a failed one too: page-loaded, unless its document is the offline page
  // or no page came of it.
  void finished(NavigationId id);
  // The pause the navigator was asked for is over.
  void retry_due();
  // The system reports the network up or down.
  void network_changed(bool available);
  // The system resumed from sleep.
  void system_resumed();

  bool offline_page_shown() const { return offline_shown_; }

 private:
  struct Navigation {
    NavigationId id = 0;
    bool offline_page = false;  // the navigation that carries the offline page
    bool committed = false;
  };
  Navigation* find(NavigationId id);
  void page_committed(Navigation* navigation);
  void forget(NavigationId id);
  void retry_now(const char* because);
  void retry();
  void schedule_retry();
  void cancel_scheduled_retry();
  void say(const std::string& line);

  HostedPage hosted_;
  PageNavigator& navigator_;
  std::shared_ptr<PageAccess> access_;
  std::function<void()> on_page_loaded_;
  std::vector<Navigation> navigations_;  // begun and not yet ended, oldest first
  std::optional<NavigationId> latest_;   // the navigation begun last
  // The offline page was asked for, and its document is not known yet: by the address it commits
  // at, where the navigator gave one, otherwise as the next navigation that begins.
  bool offline_asked_ = false;
  std::optional<std::string> offline_address_;
  std::string offline_reason_;       // what the program says when it shows
  unsigned attempt_ = 0;             // automatic retries since the last real page
  bool offline_shown_ = false;       // the offline page is the document shown
  bool leaving_offline_ = false;     // a navigation away from it (a retry, Retry) is on its way
  bool offline_since_real_ = false;  // shown since the last real page committed
  bool retry_scheduled_ = false;
};

}  // namespace zorvik
