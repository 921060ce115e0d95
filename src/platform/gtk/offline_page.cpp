/*
 * Replaces a failed load of the hosted address with a generated offline page and retries it on a
 * timer, or sooner when the network returns. show_offline_page_on_failure attaches an OfflineState
 * to the view and connects load-failed, load-changed and destroy. load-failed shows the page and
 * arms a retry. load-changed tells the committed offline page apart from a real one; a real page
 * resets the attempt count.
 */
#include "platform/gtk/offline_page.h"

#include <gio/gio.h>

#include <string_view>

#include "common/url/url.h"
#include "window/offline_page.h"

namespace zorvik::gtk {
namespace {

constexpr const char* kOfflineStateKey = "zorvik-offline-page";

struct OfflineState {
  WebKitWebView* view = nullptr;
  std::string hosted_url;
  std::string product_name;
  GNetworkMonitor* monitor = nullptr;
  gulong monitor_handler = 0;
  guint retry_source = 0;
  // Counts retries since the last real page; offline_retry_delay picks the pause from it.
  unsigned attempt = 0;
  bool offline_page_pending = false;  // its load has been asked for, not yet committed
  bool offline_page_shown = false;

  ~OfflineState() {
    // Removes the timer and disconnects from the process-wide monitor, whose signal would
    // otherwise reach freed state.
    cancel_retry();
    if (monitor_handler)
      g_signal_handler_disconnect(monitor, monitor_handler);
  }
  void cancel_retry() {
    if (retry_source)
      g_source_remove(retry_source);
    retry_source = 0;
  }
};

// Clearing offline_page_shown stops on_network_changed from retrying again while this load runs.
void retry_now(OfflineState* state) {
  state->cancel_retry();
  state->offline_page_shown = false;
  webkit_web_view_load_uri(state->view, state->hosted_url.c_str());
}

gboolean on_retry_due(gpointer data) {
  auto* state = static_cast<OfflineState*>(data);
  state->retry_source = 0;
  ++state->attempt;
  retry_now(state);
  return G_SOURCE_REMOVE;
}

void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
  auto* state = static_cast<OfflineState*>(data);
  // Retries at once only while the offline page is shown and its timer is armed. Such an early
  // retry does not increase attempt.
  if (available && state->offline_page_shown && state->retry_source)
    retry_now(state);
}

// Load failures that say nothing about the host: a load replaced by another, a download, a
// policy decision.
bool is_host_failure(const GError* error) {
  // Policy errors and cancelled loads are not host failures; every other error is.
  if (error->domain == WEBKIT_POLICY_ERROR)
    return false;
  return !g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
}

// Returns the host, plus :port when a port is given. An address that does not parse is returned
// whole.
std::string host_of(std::string_view url) {
  auto parsed = Url::parse(url);
  if (!parsed)
    return std::string(url);
  std::string host(parsed->host());
  if (parsed->port())
    host += ":" + std::to_string(*parsed->port());
  return host;
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* failing_uri, GError* error,
                        gpointer data) {
  auto* state = static_cast<OfflineState*>(data);
  // Returning FALSE leaves failures of other addresses to WebKit's own handling.
  if (!failing_uri || !is_host_failure(error) ||
      !is_hosted_address_failure(failing_uri, state->hosted_url))
    return FALSE;
  // The process's first language name picks the page's language.
  const char* const* languages = g_get_language_names();
  std::string html =
      offline_page_html({state->product_name, state->hosted_url, host_of(state->hosted_url),
                         error->message, offline_page_language(languages[0])});
  state->offline_page_pending = true;
  // The failed address stays the view's address, so a reload tries it again; the page itself has
  // no base address to resolve anything against.
  webkit_web_view_load_alternate_html(view, html.c_str(), failing_uri, nullptr);
  state->cancel_retry();
  // Any earlier timer is replaced; the pause in seconds comes from the attempt count.
  state->retry_source = g_timeout_add_seconds(
      static_cast<guint>(offline_retry_delay(state->attempt).count()), on_retry_due, state);
  // TRUE stops WebKit's default error page.
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED)
    return;
  auto* state = static_cast<OfflineState*>(data);
  if (state->offline_page_pending) {
    state->offline_page_pending = false;
    state->offline_page_shown = true;
    return;
  }
  // A real page arrived: the next failure starts the pauses afresh.
  state->offline_page_shown = false;
  state->attempt = 0;
  state->cancel_retry();
}

// A view destroyed by its page's window.close() may outlive its widget for a while.
void on_view_destroy(GtkWidget*, gpointer data) {
  static_cast<OfflineState*>(data)->cancel_retry();
}

void delete_state(gpointer data) {
  delete static_cast<OfflineState*>(data);
}

}  // namespace

void show_offline_page_on_failure(WebKitWebView* view, std::string hosted_url,
                                  std::string product_name) {
  auto* state = new OfflineState;
  state->view = view;
  state->hosted_url = std::move(hosted_url);
  state->product_name = std::move(product_name);
  // The default monitor is shared by the process; the state disconnects from it when freed.
  state->monitor = g_network_monitor_get_default();
  state->monitor_handler =
      g_signal_connect(state->monitor, "network-changed", G_CALLBACK(on_network_changed), state);
  g_object_set_data_full(G_OBJECT(view), kOfflineStateKey, state, delete_state);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), state);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), state);
  g_signal_connect(view, "destroy", G_CALLBACK(on_view_destroy), state);
}

}  // namespace zorvik::gtk
