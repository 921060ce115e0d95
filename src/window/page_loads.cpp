#include "window/page_loads.h"

#include "common/log/log.h"
#include "common/url/url.h"

namespace zorvik {
namespace {

constexpr std::size_t kNavigationsKept = 8;

// "host" or "host:port" of the hosted address, as the offline page names it.
std::string host_of(std::string_view url) {
  auto parsed = Url::parse(url);
  if (!parsed)
    return std::string(url);
  std::string host(parsed->host());
  if (parsed->port()) {
    host += ':';
    host += std::to_string(*parsed->port());
  }
  return host;
}

class SchemeBehindAccess final : public SchemeHandler {
 public:
  SchemeBehindAccess(std::shared_ptr<SchemeHandler> inner, std::shared_ptr<const PageAccess> access)
      : inner_(std::move(inner)), access_(std::move(access)) {}
  void handle(HttpRequest request, ResponderPtr responder) override {
    if (access_->open())
      return inner_->handle(std::move(request), std::move(responder));
    HttpResponse refused;
    refused.status = 403;
    refused.reason = "Forbidden";
    responder->respond(std::move(refused));
  }

 private:
  std::shared_ptr<SchemeHandler> inner_;
  std::shared_ptr<const PageAccess> access_;
};

class MessagesBehindAccess final : public PageMessageHandler {
 public:
  MessagesBehindAccess(std::shared_ptr<PageMessageHandler> inner,
                       std::shared_ptr<const PageAccess> access)
      : inner_(std::move(inner)), access_(std::move(access)) {}
  void on_message(std::string_view text, std::string_view caller_url,
                  std::shared_ptr<ScriptEvaluator> page) override {
    if (access_->open())
      inner_->on_message(text, caller_url, std::move(page));
  }
  void on_non_string_message(std::shared_ptr<ScriptEvaluator> page) override {
    if (access_->open())
      inner_->on_non_string_message(std::move(page));
  }

 private:
  std::shared_ptr<PageMessageHandler> inner_;
  std::shared_ptr<const PageAccess> access_;
};

}  // namespace

void put_handlers_behind(WebViewSetup& setup, std::shared_ptr<const PageAccess> access) {
  for (SchemeRegistration& registration : setup.schemes)
    if (registration.handler)
      registration.handler =
          std::make_shared<SchemeBehindAccess>(std::move(registration.handler), access);
  if (setup.message_handler)
    setup.message_handler =
        std::make_shared<MessagesBehindAccess>(std::move(setup.message_handler), access);
}

PageLoads::PageLoads(HostedPage hosted, PageNavigator& navigator,
                     std::shared_ptr<PageAccess> access, std::function<void()> on_page_loaded)
    : hosted_(std::move(hosted)),
      navigator_(navigator),
      access_(access ? std::move(access) : std::make_shared<PageAccess>()),
      on_page_loaded_(std::move(on_page_loaded)) {}

PageLoads::Navigation* PageLoads::find(NavigationId id) {
  for (Navigation& navigation : navigations_)
    if (navigation.id == id)
      return &navigation;
  return nullptr;
}

void PageLoads::forget(NavigationId id) {
  std::erase_if(navigations_, [id](const Navigation& n) { return n.id == id; });
}

void PageLoads::navigation_started(NavigationId id) {
  // A redirect begins again under the same id, and stays what it was.
  if (find(id))
    return;
  // Engines end every navigation they begin; a handful left over would be a lost report.
  if (navigations_.size() >= kNavigationsKept)
    navigations_.erase(navigations_.begin());
  latest_ = id;
  const bool offline_page = offline_asked_ && !offline_address_;
  navigations_.push_back({id, offline_page, false});
  if (offline_page) {
    offline_asked_ = false;
    access_->set_open(false);
    return;
  }
  // The offline page has no script and no link but Retry: whatever is loaded next may reach the
  // program again, as the page shown until then cannot.
  access_->set_open(true);
  // Leaving the offline page (its Retry link, or a retry of ours): no second retry on its way.
  if (offline_shown_ && !leaving_offline_) {
    leaving_offline_ = true;
    cancel_scheduled_retry();
  }
}

void PageLoads::cancel_scheduled_retry() {
  if (retry_scheduled_) {
    retry_scheduled_ = false;
    navigator_.cancel_retry();
  }
}

void PageLoads::schedule_retry() {
  retry_scheduled_ = true;
  navigator_.schedule_retry(offline_retry_delay(attempt_));
}

bool PageLoads::load_failed(NavigationId id, const LoadFailure& failure) {
  Navigation* navigation = find(id);
  if (navigation && navigation->offline_page) {
    // Replaced or stopped before it showed: what shows now is the page that replaced it, or the
    // one it was to replace, and either may reach the program.
    forget(id);
    access_->set_open(true);
    return false;
  }
  // One that a later navigation replaced says nothing of what the user will see.
  if (navigation && latest_ && *latest_ != id) {
    forget(id);
    return false;
  }
  const FailedNavigation facts{failure.server_answered, failure.error,
                               is_hosted_address_failure(failure.url, hosted_.url)};
  switch (judge_failed_navigation(facts)) {
    case FailedNavigationOutcome::PageStays:
      forget(id);
      // A way out of the offline page that was stopped: it stays, and so do its retries.
      if (offline_shown_ && leaving_offline_) {
        leaving_offline_ = false;
        access_->set_open(false);
        schedule_retry();
      }
      return false;
    case FailedNavigationOutcome::EnginePage:
      if (failure.server_answered) {
        // The server's answer is the page shown (a 404, a sign-in page): a page like any other.
        page_committed(navigation);
        return false;
      }
      // The engine's error page takes the offline page's place, if it was shown: nothing to
      // retry, and no document of ours to wait for.
      forget(id);
      offline_asked_ = false;
      offline_shown_ = false;
      leaving_offline_ = false;
      cancel_scheduled_retry();
      return false;
    case FailedNavigationOutcome::OfflinePage:
      break;
  }
  forget(id);
  leaving_offline_ = false;
  access_->set_open(false);
  offline_asked_ = true;
  offline_reason_ = "offline page shown in place of " + loggable_url(failure.url) + ": " +
                    navigation_error_name(failure.error) + " (" + std::string(failure.description) +
                    ")";
  offline_address_ = navigator_.show_offline_page(
      offline_page_html({hosted_.product_name, hosted_.url, host_of(hosted_.url),
                         failure.description, hosted_.language}),
      std::string(failure.url));
  return true;
}

void PageLoads::committed(NavigationId id, std::string_view address) {
  Navigation* navigation = find(id);
  // WebKitGTK may report a load asked for just before or after the offline page as the one that
  // begins, and commit the offline page under it: the document's address says which it is.
  if (offline_asked_ && offline_address_ && address == *offline_address_) {
    offline_asked_ = false;
    if (navigation)
      navigation->offline_page = true;
  }
  if (navigation && navigation->offline_page) {
    access_->set_open(false);
    offline_shown_ = true;
    leaving_offline_ = false;
    offline_since_real_ = true;
    say(offline_reason_);
    schedule_retry();
    return;
  }
  page_committed(navigation);
}

// A real page arrived: the next failure starts the pauses afresh.
void PageLoads::page_committed(Navigation* navigation) {
  if (navigation)
    navigation->committed = true;
  offline_shown_ = false;
  leaving_offline_ = false;
  attempt_ = 0;
  access_->set_open(true);
  cancel_scheduled_retry();
  if (offline_since_real_) {
    offline_since_real_ = false;
    say("recovered: " + loggable_url(hosted_.url) + " reached again");
  }
}

void PageLoads::finished(NavigationId id) {
  const Navigation* navigation = find(id);
  const bool real_page = navigation && navigation->committed && !navigation->offline_page;
  forget(id);
  if (real_page && on_page_loaded_)
    on_page_loaded_();
}

void PageLoads::retry_due() {
  if (!retry_scheduled_)
    return;
  retry_scheduled_ = false;  // the pause is over: nothing left to cancel
  ++attempt_;
  retry();
}

void PageLoads::network_changed(bool available) {
  if (available)
    retry_now("the network is back");
}

void PageLoads::system_resumed() {
  retry_now("the system resumed");
}

// Only the offline page is retried, once at a time: a live page handles its own reconnection.
void PageLoads::retry_now(const char* because) {
  if (!offline_shown_ || leaving_offline_)
    return;
  say(std::string("retrying at once: ") + because);
  cancel_scheduled_retry();
  retry();
}

void PageLoads::say(const std::string& line) {
  navigator_.say("web view " + hosted_.label + ": " + line);
}

void PageLoads::retry() {
  leaving_offline_ = true;
  navigator_.open(hosted_.url);
}

}  // namespace zorvik
