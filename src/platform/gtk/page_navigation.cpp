#include "platform/gtk/page_navigation.h"

#include <gio/gio.h>

#include <memory>
#include <string>

#include "common/log/log.h"
#include "platform/gtk/gtk_entries.h"
#include "platform/gtk/resume_watch.h"

namespace zorvik::gtk {
namespace {

constexpr const char* kNavigationKey = "zorvik-page-navigation";
constexpr const char* kAlternateHtmlAddress = "about:blank";

class GtkPageNavigation final : public PageNavigator {
 public:
  GtkPageNavigation(WebKitWebView* view, HostedPage hosted, std::shared_ptr<PageAccess> access,
                    std::function<void()> on_page_loaded)
      : view_(view),
        loads(std::move(hosted), *this, std::move(access), std::move(on_page_loaded)),
        monitor_(g_network_monitor_get_default()),
        resume_([this] { loads.system_resumed(); }) {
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
  // no base address to resolve anything against. WebKitGTK commits alternate HTML with an
  // about:blank main resource, whatever load it reported beginning (or the view's address
  // names) at the time (observed).
  std::optional<std::string> show_offline_page(const std::string& html,
                                               const std::string& failed_url) override {
    if (view_)
      webkit_web_view_load_alternate_html(view_, html.c_str(), failed_url.c_str(), nullptr);
    return std::string(kAlternateHtmlAddress);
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
  void say(const std::string& line) override { program_log().say(line); }

  // A view destroyed by its page's window.close() may outlive its widget for a while.
  void forget_view() {
    cancel_retry();
    view_ = nullptr;
  }

  // WebKitGTK reports one main-frame load at a time, each from its start to its end (finished,
  // after a failure too): every start is a navigation of its own, numbered here.
  NavigationId start_navigation() { return current = ++last_; }
  NavigationId current = 0;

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
  NavigationId last_ = 0;
  ResumeWatch resume_;
};

GtkPageNavigation* navigation_of(gpointer data) {
  return static_cast<GtkPageNavigation*>(data);
}

// The portable kind of WebKitGTK's error: its own domains, and those of GIO and GLib's resolver
// that it passes on from the network.
NavigationError navigation_error(const GError* error) {
  if (error->domain == WEBKIT_POLICY_ERROR)
    // A response the policy turned into a download ends the navigation so (observed); the other
    // policy errors answer a response that cannot be shown.
    return error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE
               ? NavigationError::BecameDownload
               : NavigationError::Other;
  if (error->domain == WEBKIT_NETWORK_ERROR)
    return error->code == WEBKIT_NETWORK_ERROR_CANCELLED ? NavigationError::Cancelled
                                                         : NavigationError::Other;
  if (error->domain == G_RESOLVER_ERROR)
    return NavigationError::NameNotResolved;
  if (error->domain == G_TLS_ERROR)
    return NavigationError::Certificate;
  if (error->domain != G_IO_ERROR)
    return NavigationError::Other;
  switch (error->code) {
    case G_IO_ERROR_CONNECTION_REFUSED:
    case G_IO_ERROR_HOST_UNREACHABLE:
      return NavigationError::CannotConnect;
    case G_IO_ERROR_NETWORK_UNREACHABLE:
      return NavigationError::Offline;
    case G_IO_ERROR_TIMED_OUT:
      return NavigationError::TimedOut;
    case G_IO_ERROR_CONNECTION_CLOSED:  // also G_IO_ERROR_BROKEN_PIPE
    case G_IO_ERROR_NOT_CONNECTED:
      return NavigationError::ConnectionLost;
    case G_IO_ERROR_CANCELLED:
      return NavigationError::Cancelled;
    default:
      return NavigationError::Other;
  }
}

// A response of any status for the load that failed: at the failure, the view's main resource is
// that load's (WebKitGTK sets none at its start), and a committed load had its answer.
bool server_answered(WebKitWebView* view, WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_COMMITTED)
    return true;
  WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
  WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
  return response && webkit_uri_response_get_status_code(response) != 0;
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* failing_uri,
                        GError* error, gpointer data) {
  GtkPageNavigation* navigation = navigation_of(data);
  return navigation->loads.load_failed(
      navigation->current, {failing_uri ? failing_uri : "", server_answered(view, event),
                            navigation_error(error), error->message});
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  GtkPageNavigation* navigation = navigation_of(data);
  PageLoads& loads = navigation->loads;
  if (event == WEBKIT_LOAD_STARTED) {
    loads.navigation_started(navigation->start_navigation());
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    // The document's own address: the view's names the load asked for last, which may not be
    // the one that committed.
    WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
    const char* uri = resource ? webkit_web_resource_get_uri(resource) : nullptr;
    loads.committed(navigation->current, uri ? uri : "");
  } else if (event == WEBKIT_LOAD_FINISHED) {
    loads.finished(navigation->current);
  }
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
