#include "platform/gtk/page_navigation.h"

#include <gio/gio.h>

#include <string>

#include "platform/gtk/gtk_entries.h"

namespace zorvik::gtk {
namespace {

constexpr const char* kNavigationKey = "zorvik-page-navigation";

class GtkPageNavigation final : public PageNavigator {
 public:
  GtkPageNavigation(WebKitWebView* view, HostedPage hosted, std::shared_ptr<PageAccess> access,
                    std::function<void()> on_page_loaded)
      : view_(view),
        loads(std::move(hosted), *this, std::move(access), std::move(on_page_loaded)),
        monitor_(g_network_monitor_get_default()) {
    monitor_handler_ = connect_signal<on_network_changed>(monitor_, "network-changed", this);
  }
  ~GtkPageNavigation() override {
    cancel_retry();
    g_signal_handler_disconnect(monitor_, monitor_handler_);
  }

  void open(const std::string& url) override {
    if (view_)
      webkit_web_view_load_uri(view_, url.c_str());
  }
  // The failed address stays the view's address, so a reload tries it again; the page itself has
  // no base address to resolve anything against.
  void show_offline_page(const std::string& html, const std::string& failed_url) override {
    if (view_)
      webkit_web_view_load_alternate_html(view_, html.c_str(), failed_url.c_str(), nullptr);
  }
  void schedule_retry(std::chrono::milliseconds delay) override {
    cancel_retry();
    retry_source_ = timeout_add<on_retry_due>(static_cast<guint>(delay.count()), this);
  }
  void cancel_retry() override {
    if (retry_source_)
      g_source_remove(retry_source_);
    retry_source_ = 0;
  }

  // A view destroyed by its page's window.close() may outlive its widget for a while.
  void forget_view() {
    cancel_retry();
    view_ = nullptr;
  }

 private:
  WebKitWebView* view_;

 public:
  PageLoads loads;

 private:
  static gboolean on_retry_due(gpointer data) {
    auto* self = static_cast<GtkPageNavigation*>(data);
    self->retry_source_ = 0;
    self->loads.retry_due();
    return G_SOURCE_REMOVE;
  }
  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
    static_cast<GtkPageNavigation*>(data)->loads.network_changed(available);
  }

  GNetworkMonitor* monitor_;
  gulong monitor_handler_ = 0;
  guint retry_source_ = 0;
};

GtkPageNavigation* navigation_of(gpointer data) {
  return static_cast<GtkPageNavigation*>(data);
}

// A load replaced by another, a download or a policy decision says nothing about the host.
bool is_cancellation(const GError* error) {
  return error->domain == WEBKIT_POLICY_ERROR ||
         g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error,
                        gpointer data) {
  if (!failing_uri)
    return FALSE;
  return navigation_of(data)->loads.load_failed(
      {failing_uri, is_cancellation(error), error->message});
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  PageLoads& loads = navigation_of(data)->loads;
  if (event == WEBKIT_LOAD_STARTED)
    loads.navigation_started();
  else if (event == WEBKIT_LOAD_COMMITTED)
    loads.committed();
  else if (event == WEBKIT_LOAD_FINISHED)
    loads.finished();
}

void on_view_destroy(GtkWidget*, gpointer data) {
  navigation_of(data)->forget_view();
}

void delete_navigation(gpointer data) {
  delete navigation_of(data);
}

}  // namespace

void watch_page_loads(WebKitWebView* view, HostedPage hosted, std::shared_ptr<PageAccess> access,
                      std::function<void()> on_page_loaded) {
  auto* navigation =
      new GtkPageNavigation(view, std::move(hosted), std::move(access), std::move(on_page_loaded));
  g_object_set_data_full(G_OBJECT(view), kNavigationKey, navigation, delete_navigation);
  connect_signal<on_load_failed>(view, "load-failed", navigation);
  connect_signal<on_load_changed>(view, "load-changed", navigation);
  connect_signal<on_view_destroy>(view, "destroy", navigation);
}

}  // namespace zorvik::gtk
