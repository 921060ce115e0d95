#include "window/page_loads.h"

#include "common/url/url.h"

namespace zorvik {
namespace {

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

void PageLoads::navigation_started() {
  // The offline page has no script and no link but Retry: whatever is loaded next may reach the
  // program again, as the page shown until then cannot.
  if (!offline_pending_)
    access_->set_open(true);
}

bool PageLoads::load_failed(const LoadFailure& failure) {
  real_page_committed_ = false;  // its end is no page loaded
  if (failure.cancelled || !is_hosted_address_failure(failure.url, hosted_.url))
    return false;
  access_->set_open(false);
  offline_pending_ = true;
  navigator_.show_offline_page(
      offline_page_html({hosted_.product_name, hosted_.url, host_of(hosted_.url),
                         failure.description, hosted_.language}),
      std::string(failure.url));
  retry_scheduled_ = true;
  navigator_.schedule_retry(offline_retry_delay(attempt_));
  return true;
}

void PageLoads::committed() {
  if (offline_pending_) {
    offline_pending_ = false;
    offline_shown_ = true;
    real_page_committed_ = false;
    return;
  }
  // A real page arrived: the next failure starts the pauses afresh.
  real_page_committed_ = true;
  offline_shown_ = false;
  attempt_ = 0;
  access_->set_open(true);
  if (retry_scheduled_) {
    retry_scheduled_ = false;
    navigator_.cancel_retry();
  }
}

void PageLoads::finished() {
  if (real_page_committed_ && !offline_pending_ && on_page_loaded_)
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
  if (available && offline_shown_ && retry_scheduled_)
    retry();
}

void PageLoads::retry() {
  if (retry_scheduled_) {
    retry_scheduled_ = false;
    navigator_.cancel_retry();
  }
  offline_shown_ = false;
  navigator_.open(hosted_.url);
}

}  // namespace zorvik
