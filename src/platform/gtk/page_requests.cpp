#include "platform/gtk/page_requests.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <utility>

#include "common/log/log.h"
#include "platform/gtk/gtk_entries.h"
#include "platform/gtk/permission_prompt.h"
#include "window/popup_placement.h"

namespace zorvik::gtk {
namespace {

constexpr const char* kContextKey = "zorvik-page-request-context";

const PageRequestContext* context_of(WebKitWebView* view) {
  return static_cast<const PageRequestContext*>(g_object_get_data(G_OBJECT(view), kContextKey));
}

void on_launched(GObject*, GAsyncResult* result, gpointer uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
    program_log().say(failed_launch_line(static_cast<const char*>(uri), error->message));
    g_error_free(error);
  }
  g_free(uri);
}

// Hands the policy's string to the program the desktop chose for its scheme (the default browser
// for http and https, the mail program for mailto:). GIO looks the handler up and starts it off
// the UI thread; a failure is said when it comes back.
void launch_default_handler(WebKitWebView* view, const std::string& uri) {
  GdkAppLaunchContext* launch =
      gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(view)));
  g_app_info_launch_default_for_uri_async(uri.c_str(), G_APP_LAUNCH_CONTEXT(launch), nullptr,
                                          async_ready<on_launched>(), g_strdup(uri.c_str()));
  g_object_unref(launch);
}

// The verdict carried out for `view`'s page, launches through the desktop's handlers.
bool carry_out_elsewhere(WebKitWebView* view, const PageVerdict& verdict) {
  return carry_out_elsewhere(verdict,
                             [view](const std::string& uri) { launch_default_handler(view, uri); });
}

PageVerdict decide(WebKitWebView* view, PageRequest::Kind kind, const std::string& uri,
                   bool user_gesture, bool window_features = false) {
  static const PageRequestContext kNone;
  const PageRequestContext* context = context_of(view);
  PageRequest request;
  request.kind = kind;
  request.target = uri;
  request.window_features = window_features;
  request.user_gesture = user_gesture;
  return decide_page_request(request, context ? *context : kNone);
}

// A middle-click, or a click with Ctrl or Shift, asks for the link in a new window, as the
// Windows runtime takes it; WebKitGTK would navigate the window itself.
bool asks_for_new_window(WebKitNavigationAction* action) {
  return webkit_navigation_action_get_navigation_type(action) ==
             WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
         (webkit_navigation_action_get_mouse_button(action) == 2 ||
          (webkit_navigation_action_get_modifiers(action) & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)));
}

void open_link_in_popup(WebKitWebView* opener, const std::string& uri);

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
    return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!uri)
    return FALSE;
  const bool new_window = asks_for_new_window(action);
  const PageVerdict verdict =
      decide(view, new_window ? PageRequest::Kind::Link : PageRequest::Kind::Navigation, uri,
             webkit_navigation_action_is_user_gesture(action) != FALSE);
  if (new_window && verdict.decision == PageDecision::OpenInApp) {
    open_link_in_popup(view, uri);
  } else if (!carry_out_elsewhere(view, verdict)) {
    return FALSE;
  }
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
  GtkWindow* opener = nullptr;  // the opener's window, for its monitor; not held
  std::string target;           // what the page asked to open
  bool user_gesture = false;    // the engine's word on the request that opened it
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

// The work area of the monitor the opener's window is on (the first monitor's when it has none).
ScreenRect opener_work_area(Popup* popup) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(popup->window));
  GdkWindow* opener = popup->opener ? gtk_widget_get_window(GTK_WIDGET(popup->opener)) : nullptr;
  GdkMonitor* monitor = opener ? gdk_display_get_monitor_at_window(display, opener) : nullptr;
  if (!monitor)
    monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, kDefaultPopupWidth, kDefaultPopupHeight};
  if (monitor)
    gdk_monitor_get_workarea(monitor, &area);
  return {area.x, area.y, area.width, area.height};
}

// What the page asked for: WebKit keeps zero for what its window features did not give.
PopupRequest asked_geometry(WebKitWebView* view) {
  GdkRectangle geometry{};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &geometry);
  PopupRequest asked;
  if (geometry.x || geometry.y)
    asked.position = ScreenPoint{geometry.x, geometry.y};
  if (geometry.width > 0 || geometry.height > 0)
    asked.content = ScreenSize{geometry.width > 0 ? geometry.width : kDefaultPopupWidth,
                               geometry.height > 0 ? geometry.height : kDefaultPopupHeight};
  return asked;
}

// GTK adds the window manager's frame only once the window is shown, so the content is what is
// kept inside the work area.
void show_popup(Popup* popup) {
  const PopupPlacement at =
      place_popup(asked_geometry(popup->view), ScreenSize{0, 0}, opener_work_area(popup));
  gtk_window_set_default_size(popup->window, at.width, at.height);
  gtk_window_move(popup->window, at.x, at.y);
  gtk_widget_show_all(GTK_WIDGET(popup->window));
  gtk_widget_grab_focus(GTK_WIDGET(popup->view));
}

gboolean destroy_window_later(gpointer window) {
  gtk_widget_destroy(GTK_WIDGET(window));
  g_object_unref(window);
  return G_SOURCE_REMOVE;
}

// Decides a popup that waited for its window features. False when the request was carried out
// elsewhere (the browser) or refused: the popup is closed then, never shown.
bool settle_popup(Popup* popup) {
  if (!popup->awaiting_features)
    return true;
  popup->awaiting_features = false;
  const PageVerdict verdict = decide(popup->view, PageRequest::Kind::Script, popup->target,
                                     popup->user_gesture, page_gave_window_features(popup->view));
  if (carry_out_elsewhere(popup->view, verdict)) {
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
  GtkWindow* parent = nullptr;
  if (GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(opener)); gtk_widget_is_toplevel(top)) {
    parent = GTK_WINDOW(top);
    gtk_window_set_icon(window, gtk_window_get_icon(parent));
    gtk_window_set_transient_for(window, parent);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  auto* popup = new Popup{window, view, parent, {}};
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

// A link the user asked for in a new window, of the app's own site: a popup of ours, shown at
// once (WebKit has no window features and no ready-to-show for it).
void open_link_in_popup(WebKitWebView* opener, const std::string& uri) {
  Popup* popup = open_popup(opener);
  popup->target = uri;
  popup->ready = true;
  show_popup(popup);
  webkit_web_view_load_uri(popup->view, uri.c_str());
}

GtkWidget* on_create(WebKitWebView* opener, WebKitNavigationAction* action, gpointer) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const bool link =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  const std::string target = uri && *uri ? uri : "about:blank";
  const bool gesture = webkit_navigation_action_is_user_gesture(action) != FALSE;
  const auto kind = link ? PageRequest::Kind::Link : PageRequest::Kind::Script;
  const PageVerdict verdict = decide(opener, kind, target, gesture);
  // A script's request that window features would keep in the app waits for them.
  const bool awaiting_features =
      !link && verdict.decision != PageDecision::OpenInApp &&
      decide(opener, kind, target, gesture, true).decision == PageDecision::OpenInApp;
  if (!awaiting_features && carry_out_elsewhere(opener, verdict))
    return nullptr;
  Popup* popup = open_popup(opener);
  popup->target = target;
  popup->user_gesture = gesture;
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
