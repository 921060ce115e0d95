#include "platform/gtk/page_requests.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <utility>

#include "common/log/log.h"
#include "platform/gtk/gtk_entries.h"
#include "platform/gtk/permission_prompt.h"

namespace zorvik::gtk {
namespace {

constexpr const char* kContextKey = "zorvik-page-request-context";
constexpr int kPopupWidth = 800, kPopupHeight = 600;  // when the page gives no size

const PageRequestContext* context_of(WebKitWebView* view) {
  return static_cast<const PageRequestContext*>(g_object_get_data(G_OBJECT(view), kContextKey));
}

// Hands the URI to the program the desktop chose for its scheme (the default browser for
// http and https, the mail program for mailto:).
void launch_default_handler(WebKitWebView* view, const char* uri) {
  GdkAppLaunchContext* launch =
      gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(view)));
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri, G_APP_LAUNCH_CONTEXT(launch), &error)) {
    program_log().say("no program opens " + loggable_url(uri) + ": " + error->message);
    g_error_free(error);
  }
  g_object_unref(launch);
}

// Carries out a decision that keeps the request out of the web view. Returns false for the
// decisions that let the web view go on (Proceed, OpenInApp).
bool carry_out_elsewhere(WebKitWebView* view, PageDecision decision, const char* uri) {
  switch (decision) {
    case PageDecision::OpenInBrowser:
    case PageDecision::HandToSystem:
      launch_default_handler(view, uri);
      return true;
    case PageDecision::Refuse:
      program_log().say(refused_request_line(uri));
      return true;
    case PageDecision::Proceed:
    case PageDecision::OpenInApp:
      break;
  }
  return false;
}

PageDecision decide(WebKitWebView* view, PageRequest::Kind kind, const char* uri, bool features) {
  static const PageRequestContext kNone;
  const PageRequestContext* context = context_of(view);
  return decide_page_request(kind, uri, features, context ? *context : kNone);
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
    return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!uri)
    return FALSE;
  if (!carry_out_elsewhere(view, decide(view, PageRequest::Kind::Navigation, uri, false), uri))
    return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// ---- popups ---------------------------------------------------------------------------------
// A window.open to another site is a popup only when the page gave window features, and
// WebKitGTK tells them only once the new view exists (right after "create" returns): such a
// view is settled at its first navigation or at the next idle, whichever comes first, and shown
// once both that decision and its ready-to-show have come.

struct Popup {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  std::string target;  // what the page asked to open
  bool awaiting_features = false;
  bool sent_to_browser = false;  // closing: never shown
  bool ready = false;
};

constexpr const char* kPopupKey = "zorvik-popup";

Popup* popup_of(WebKitWebView* view) {
  return static_cast<Popup*>(g_object_get_data(G_OBJECT(view), kPopupKey));
}

// What WebKit makes of a feature string: any feature given turns the bars off unless named,
// and a size or position is kept; without one every bar stays on and no geometry is set.
bool page_gave_window_features(WebKitWebView* view) {
  WebKitWindowProperties* properties = webkit_web_view_get_window_properties(view);
  GdkRectangle geometry{};
  webkit_window_properties_get_geometry(properties, &geometry);
  return geometry.x || geometry.y || geometry.width || geometry.height ||
         !webkit_window_properties_get_toolbar_visible(properties) ||
         !webkit_window_properties_get_menubar_visible(properties) ||
         !webkit_window_properties_get_locationbar_visible(properties);
}

void show_popup(Popup* popup) {
  WebKitWindowProperties* properties = webkit_web_view_get_window_properties(popup->view);
  GdkRectangle geometry{};
  webkit_window_properties_get_geometry(properties, &geometry);
  gtk_window_set_default_size(popup->window, geometry.width > 0 ? geometry.width : kPopupWidth,
                              geometry.height > 0 ? geometry.height : kPopupHeight);
  if (geometry.x || geometry.y)
    gtk_window_move(popup->window, geometry.x, geometry.y);
  gtk_widget_show_all(GTK_WIDGET(popup->window));
  gtk_widget_grab_focus(GTK_WIDGET(popup->view));
}

gboolean destroy_window_later(gpointer window) {
  gtk_widget_destroy(GTK_WIDGET(window));
  g_object_unref(window);
  return G_SOURCE_REMOVE;
}

// Decides a popup that waited for its window features. False when the target went to the
// browser: the popup is closed then.
bool settle_popup(Popup* popup) {
  if (!popup->awaiting_features)
    return true;
  popup->awaiting_features = false;
  const bool features = page_gave_window_features(popup->view);
  if (decide(popup->view, PageRequest::Kind::Script, popup->target.c_str(), features) ==
      PageDecision::OpenInBrowser) {
    launch_default_handler(popup->view, popup->target.c_str());
    popup->sent_to_browser = true;
    idle_add<destroy_window_later>(G_PRIORITY_DEFAULT_IDLE, g_object_ref(popup->window));
    return false;
  }
  if (popup->ready)
    show_popup(popup);
  return true;
}

gboolean settle_popup_later(gpointer view) {
  if (gtk_widget_get_parent(GTK_WIDGET(view)))  // not closed meanwhile
    settle_popup(popup_of(WEBKIT_WEB_VIEW(view)));
  g_object_unref(view);
  return G_SOURCE_REMOVE;
}

// Runs after the navigation policy, which has let this navigation go on.
gboolean on_popup_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                         WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || settle_popup(popup_of(view)))
    return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_popup_ready(WebKitWebView* view, gpointer) {
  Popup* popup = popup_of(view);
  popup->ready = true;
  if (!popup->awaiting_features && !popup->sent_to_browser)
    show_popup(popup);
}

void on_popup_close(WebKitWebView*, gpointer window) {
  gtk_widget_destroy(GTK_WIDGET(window));
}

void on_popup_title(WebKitWebView* view, GParamSpec*, gpointer window) {
  const char* title = webkit_web_view_get_title(view);
  gtk_window_set_title(GTK_WINDOW(window), title && *title ? title : "");
}

GtkWidget* on_create(WebKitWebView* opener, WebKitNavigationAction* action, gpointer);

// A related view in a new window of ours: it shares the opener's engine process (so
// window.opener works) and settings, but has a content manager of its own, without the page
// scripts and the message channel, and no scheme handler answers it.
Popup* open_popup(WebKitWebView* opener) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener,
                                            "settings", webkit_web_view_get_settings(opener),
                                            "user-content-manager", content, nullptr));
  g_object_unref(content);
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  if (auto* parent = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(opener)));
      parent && gtk_widget_is_toplevel(GTK_WIDGET(parent))) {
    gtk_window_set_icon(window, gtk_window_get_icon(parent));
    gtk_window_set_transient_for(window, parent);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  auto* popup = new Popup{window, view, {}};
  g_object_set_data_full(G_OBJECT(view), kPopupKey, popup,
                         [](gpointer p) { delete static_cast<Popup*>(p); });
  if (const PageRequestContext* context = context_of(opener))
    attach_page_requests(view, *context);
  connect_signal<on_popup_policy>(view, "decide-policy", nullptr);
  connect_signal<on_popup_ready>(view, "ready-to-show", nullptr);
  connect_signal<on_popup_close>(view, "close", window);
  connect_signal<on_popup_title>(view, "notify::title", window);
  return popup;
}

GtkWidget* on_create(WebKitWebView* opener, WebKitNavigationAction* action, gpointer) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const bool link =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  const std::string target = uri && *uri ? uri : "about:blank";
  const auto kind = link ? PageRequest::Kind::Link : PageRequest::Kind::Script;
  const PageDecision decision = decide(opener, kind, target.c_str(), false);
  // A script's request for another site waits for its window features.
  const bool awaiting_features = !link && decision == PageDecision::OpenInBrowser;
  if (!awaiting_features && carry_out_elsewhere(opener, decision, target.c_str()))
    return nullptr;
  Popup* popup = open_popup(opener);
  popup->target = target;
  popup->awaiting_features = awaiting_features;
  if (awaiting_features)
    idle_add<settle_popup_later>(G_PRIORITY_DEFAULT_IDLE, g_object_ref(popup->view));
  return GTK_WIDGET(popup->view);
}

}  // namespace

void attach_page_requests(WebKitWebView* view, PageRequestContext context) {
  g_object_set_data_full(G_OBJECT(view), kContextKey, new PageRequestContext(std::move(context)),
                         [](gpointer c) { delete static_cast<PageRequestContext*>(c); });
  connect_signal<on_decide_policy>(view, "decide-policy", nullptr);
  connect_signal<on_create>(view, "create", nullptr);
  attach_permission_prompt(view);
}

}  // namespace zorvik::gtk
