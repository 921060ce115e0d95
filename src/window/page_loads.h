#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "window/offline_page.h"
#include "window/webview_setup.h"

// What a web view does when its main frame loads, for both shells: the page-loaded event, and
// the offline page when the hosted address cannot be reached. The backend reports what its
// engine saw; PageLoads decides, and asks the backend's PageNavigator to carry it out.
//
// When the main frame's load of an address of the hosted origin fails (anything but a load that
// was cancelled or replaced), the offline page (window/offline_page.h) is shown in place of the
// engine's error page, and the hosted address is opened again: at once when the system reports
// the network back, otherwise after offline_retry_delay(attempt). A real page that commits starts
// the pauses afresh. While the offline page is the document shown, nothing of the page reaches
// the program: PageAccess is closed, and the handlers given to the web view refuse everything.
//
//   PageLoads loads(HostedPage{url, "Zorvik", language}, navigator, access, on_page_loaded);
//   // backend: on a failed main-frame load
//   loads.load_failed({failed_url, /*cancelled=*/false, "Connection refused"});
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
  // Shows `html` in the main frame in place of the failed load of `failed_url`.
  virtual void show_offline_page(const std::string& html, const std::string& failed_url) = 0;
  // Calls PageLoads::retry_due after `delay`, replacing a call already scheduled.
  virtual void schedule_retry(std::chrono::milliseconds delay) = 0;
  virtual void cancel_retry() = 0;
};

struct HostedPage {
  std::string url;           // the address a retry opens
  std::string product_name;  // the offline page's heading
  OfflinePageLanguage language = OfflinePageLanguage::English;
};

struct LoadFailure {
  std::string_view url;          // the address that failed
  bool cancelled = false;        // cancelled or replaced, a download, a policy decision
  std::string_view description;  // the engine's words, shown in small print
};

class PageLoads {
 public:
  PageLoads(HostedPage hosted, PageNavigator& navigator, std::shared_ptr<PageAccess> access,
            std::function<void()> on_page_loaded);
  PageLoads(const PageLoads&) = delete;
  PageLoads& operator=(const PageLoads&) = delete;

  // A main-frame navigation begins (the offline page's own included).
  void navigation_started();
  // A main-frame load failed. True when the offline page is shown in its place, so that the
  // engine's own error page is not.
  bool load_failed(const LoadFailure& failure);
  // A document committed in the main frame.
  void committed();
  // The committed document finished loading: page-loaded, unless it is the offline page.
  void finished();
  // The pause the navigator was asked for is over.
  void retry_due();
  // The system reports the network up or down.
  void network_changed(bool available);

  bool offline_page_shown() const { return offline_shown_; }

 private:
  void retry();

  HostedPage hosted_;
  PageNavigator& navigator_;
  std::shared_ptr<PageAccess> access_;
  std::function<void()> on_page_loaded_;
  unsigned attempt_ = 0;          // automatic retries since the last real page
  bool offline_pending_ = false;  // asked for, not yet committed
  bool offline_shown_ = false;
  bool retry_scheduled_ = false;
  bool real_page_committed_ = false;  // the last document committed is not the offline page
};

}  // namespace zorvik
