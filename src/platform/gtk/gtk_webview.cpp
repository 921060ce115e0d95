/*
 * Builds WebKitGTK web views for the shell. attach_webview gets a context from WebContexts, which
 * shares one context among all views with the same profile and proxy and registers each scheme on
 * it once. It then wires user scripts, the ipc message channel, page hooks and, optionally,
 * file-drop handling, and loads the start address. Per-view data lives in a ViewState stored on
 * the view under kViewStateKey and freed with it. on_view_destroy clears that state's view pointer
 * and pending sources, so callbacks arriving after the widget's destroy find nothing to act on.
 */
#include "platform/gtk/gtk_webview.h"

#include <libsoup/soup.h>

#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/log/log.h"
#include "common/system/fail_fast.h"
#include "common/system/file_path.h"
#include "platform/gtk/downloads.h"
#include "platform/gtk/gtk_entries.h"
#include "platform/gtk/page_navigation.h"
#include "platform/gtk/page_notifications.h"
#include "platform/gtk/page_requests.h"
#include "platform/gtk/page_shortcuts.h"
#include "platform/gtk/permission_prompt.h"
#include "platform/gtk/spell_checking.h"
#include "window/recovery_backoff.h"

namespace zorvik::gtk {
namespace {

// Key under which the ViewState rides on the view's GObject data. state_of reads it back, and
// delete_view_state frees it when the data goes.
constexpr const char* kViewStateKey = "zorvik-webview-state";
// Must match messageHandlers.ipc in kMessageChannelScript and the ::ipc detail of the
// script-message-received signal connected in attach_webview.
constexpr const char* kMessageChannel = "ipc";

// Hands `window.ipc.postMessage` to the host when the page scripts have not defined it already.
constexpr const char* kMessageChannelScript =
    "if (!Object.prototype.hasOwnProperty.call(window, 'ipc')) {"
    " Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage: (message) =>"
    " window.webkit.messageHandlers.ipc.postMessage(message) }) }); }";

// Evaluates reply scripts in one web view; the view is cleared when it is destroyed.
class PageEvaluator final : public ScriptEvaluator {
 public:
  // Holds the view without a reference. on_view_destroy calls forget_view, after which evaluation
  // does nothing.
  explicit PageEvaluator(WebKitWebView* view) : view_(view) {}
  void evaluate_script(std::string script) override {
    if (!view_)
      return;
    // No result callback is given, so return values and script errors are discarded. The length is
    // passed explicitly rather than relying on a terminator.
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  void forget_view() { view_ = nullptr; }

 private:
  WebKitWebView* view_;
};

// What a drag from another program has shown so far.
struct DropState {
  // Set once the drag's paths have arrived and Enter was reported. Over events are sent only after
  // this.
  bool entered = false;
  // Set by drag-drop: the next paths to arrive complete the drop instead of reporting Enter.
  bool dropping = false;
  // A drag-leave was seen and report_leave has not run yet. A later motion or drop clears it,
  // which cancels the Leave.
  bool leave_pending = false;
  // Paths were asked for with gtk_drag_get_data and have not arrived, so motion does not ask again
  // meanwhile.
  bool requested = false;
  std::vector<std::string> paths;
  // Last pointer position in widget coordinates, reused for Over, Enter and Leave events.
  double x = 0, y = 0;
};

// Everything one view's signal handlers need. It is owned by the view's object data, so it
// outlives the widget's destroy signal and is deleted only when that data is released.
struct ViewState {
  std::string label;
  // Handlers are looked up here per view, even though the context registers each scheme once for
  // all its views.
  std::vector<SchemeRegistration> schemes;
  std::shared_ptr<PageMessageHandler> message_handler;
  // on_view_destroy calls mark_gone on it, which is how whoever shares this object learns the view
  // is gone.
  std::shared_ptr<WebViewPresence> presence;
  std::shared_ptr<PageEvaluator> evaluator;
  ViewEventSink sink;
  WebKitWebView* view = nullptr;
  DropState drop;
  // Idle source of a pending report_leave, or 0.
  guint leave_source = 0;
  RecoveryBackoff backoff;
  // Timeout source of a pending reload_page, or 0. Both sources are removed on view destroy
  // because their data is this state.
  guint reload_source = 0;

  // Linear search by exact name. If a name is listed twice, the first entry wins; returns nullptr
  // when the name is absent.
  const SchemeRegistration* scheme(std::string_view name) const {
    for (const auto& s : schemes)
      if (s.scheme == name)
        return &s;
    return nullptr;
  }
  // Events are dropped when no sink was given. PageLoaded passes an empty drop event.
  void emit(WindowEvent::Kind kind, const FileDropEvent& drop_event = {}) {
    if (sink)
      sink(kind, drop_event);
  }
};

// Returns nullptr for a view not made by attach_webview, since nothing was stored under the key.
ViewState* state_of(WebKitWebView* view) {
  return static_cast<ViewState*>(g_object_get_data(G_OBJECT(view), kViewStateKey));
}

// ---- custom schemes -------------------------------------------------------------------------

struct PendingRequest {
  // A reference taken by SchemeResponder and released in finish_on_ui_thread.
  WebKitURISchemeRequest* request;
  HttpResponse response;
};

// Takes ownership of the PendingRequest allocated in respond, deletes it on return, and finishes
// the WebKit request from the handler's HttpResponse.
gboolean finish_on_ui_thread(gpointer data) {
  std::unique_ptr<PendingRequest> pending(static_cast<PendingRequest*>(data));
  auto& r = pending->response;
  // The body is copied into GBytes. The memory stream keeps its own reference, so the local one is
  // dropped at once.
  GBytes* bytes = g_bytes_new(r.body.data(), r.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  // The stream length is the body size, so an empty body gives a zero-length response.
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(r.body.size()));
  g_object_unref(stream);
  // An empty reason passes nullptr, which leaves the reason phrase to WebKit.
  const char* reason = r.reason.empty() ? nullptr : r.reason.c_str();
  webkit_uri_scheme_response_set_status(response, r.status, reason);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Well-formed headers are appended in order. Content-Type is also set as the response's content
  // type, so with repeats the last Content-Type is the one in force.
  for (const auto& h : r.headers) {
    if (!is_well_formed_header(h))
      continue;  // as the Windows header block does
    soup_message_headers_append(headers, h.name.c_str(), h.value.c_str());
    if (ascii_iequals(h.name, "Content-Type"))
      webkit_uri_scheme_response_set_content_type(response, h.value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  // Finishing the request keeps what WebKit needs. The local response reference and the request
  // reference held by the responder are then released.
  webkit_uri_scheme_request_finish_with_response(pending->request, response);
  g_object_unref(response);
  g_object_unref(pending->request);
  return G_SOURCE_REMOVE;
}

// Drops the reference of a request that was never answered.
gboolean release_on_ui_thread(gpointer data) {
  g_object_unref(static_cast<WebKitURISchemeRequest*>(data));
  return G_SOURCE_REMOVE;
}

// Completes one intercepted request from any thread; the completion always runs on the thread
// that owns the default main context (the UI thread), at once when already there.
class SchemeResponder final : public Responder {
 public:
  // Takes its own reference, so the request stays alive for as long as the handler keeps the
  // responder, on any thread.
  explicit SchemeResponder(WebKitURISchemeRequest* request)
      : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
  // request_ is nullptr after respond, so only an unanswered responder releases its reference
  // here.
  ~SchemeResponder() override {
    if (request_)
      invoke_on_main_context<release_on_ui_thread>(request_);
  }
  // A second answer is fatal, not ignored. The request pointer moves into the pending record and
  // is cleared here, so the destructor does nothing and finish_on_ui_thread owns the reference.
  void respond(HttpResponse response) override {
    if (!request_)
      fail_fast("a scheme request was answered twice");
    auto* pending = new PendingRequest{std::exchange(request_, nullptr), std::move(response)};
    invoke_on_main_context<finish_on_ui_thread>(pending);
  }

 private:
  WebKitURISchemeRequest* request_;
};

// The body is read only when the handler asks, and never past its limit.
BodyReader body_reader(WebKitURISchemeRequest* request) {
  // The body stream is shared by every copy of the reader and released with the last one. With no
  // body, the stream is null and each call returns a default BodyRead with no bytes.
  std::shared_ptr<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request),
                                       [](GInputStream* s) {
                                         if (s)
                                           g_object_unref(s);
                                       });
  return [stream](std::size_t limit) {
    BodyRead read;
    if (!stream)
      return read;
    // Reads in 16384-byte chunks until the stream ends.
    std::uint8_t chunk[16384];
    for (;;) {
      GError* error = nullptr;
      // A synchronous read with no cancellable, so it blocks the calling thread until data or end
      // of stream.
      gssize n = g_input_stream_read(stream.get(), chunk, sizeof chunk, nullptr, &error);
      if (n < 0) {
        g_error_free(error);
        // Any read error gives Unreadable with no bytes; the error text is dropped.
        return BodyRead{BodyRead::Status::Unreadable, {}};
      }
      if (n == 0)
        return read;
      // Checked before appending, so a body of exactly limit bytes passes. With limit 20000,
      // chunks of 16384 and then 3617 give 20001 > 20000, which returns TooLarge with no bytes.
      if (read.bytes.size() + static_cast<std::size_t>(n) > limit)
        return BodyRead{BodyRead::Status::TooLarge, {}};
      read.bytes.insert(read.bytes.end(), chunk, chunk + n);
    }
  };
}

// soup_message_headers_foreach callback. data is the request's header vector, so order and
// repeated names are kept.
void append_header(const char* name, const char* value, gpointer data) {
  static_cast<std::vector<HttpHeader>*>(data)->push_back(HttpHeader{name, value});
}

// Runs for every request of any scheme registered on the context. The handler is chosen through
// the view's own ViewState, so views sharing a context can answer a scheme differently; a view
// with no handler for it gets a not-found error.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  ViewState* state = view ? state_of(view) : nullptr;
  const char* scheme = webkit_uri_scheme_request_get_scheme(request);
  const SchemeRegistration* registration = state ? state->scheme(scheme) : nullptr;
  if (!registration || !registration->handler) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no handler for %s", scheme);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  HttpRequest http;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // When WebKit reports no method, GET is assumed.
  http.method = method ? method : "GET";
  http.url = webkit_uri_scheme_request_get_uri(request);
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request))
    soup_message_headers_foreach(headers, append_header, &http.headers);
  http.body_reader = body_reader(request);
  // The responder holds its own request reference, so the handler may answer later or from another
  // thread.
  registration->handler->handle(std::move(http), std::make_unique<SchemeResponder>(request));
}

// ---- message channel ------------------------------------------------------------------------

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  // data is the ViewState given at connect time. view is checked because the state outlives the
  // widget.
  auto* state = static_cast<ViewState*>(data);
  if (!state->message_handler || !state->view)
    return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // Non-string values such as objects or numbers are not converted; they go to a separate handler
  // call.
  if (!jsc_value_is_string(value))
    return state->message_handler->on_non_string_message(state->evaluator);
  char* text = jsc_value_to_string(value);
  const char* uri = webkit_web_view_get_uri(state->view);
  // Each message carries the page's current address, empty when the view has none. A null text
  // becomes empty.
  state->message_handler->on_message(text ? text : "", uri ? uri : "", state->evaluator);
  g_free(text);
}

// ---- page hooks -----------------------------------------------------------------------------

// A page's window.close() removes its web view; the window stays until the user closes it.
void on_page_close(WebKitWebView* view, gpointer) {
  // Destroying the widget runs on_view_destroy, which detaches this view's state.
  gtk_widget_destroy(GTK_WIDGET(view));
}

// Turns every later callback on the state into a no-op. The presence is marked gone, the evaluator
// forgets the view, the message handler is disconnected, and pending leave and reload sources are
// removed.
void on_view_destroy(GtkWidget* widget, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(widget);
  ViewState* state = state_of(view);
  if (!state)
    return;
  state->presence->mark_gone();
  state->evaluator->forget_view();
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view), state);
  if (state->leave_source)
    g_source_remove(state->leave_source);
  state->leave_source = 0;
  if (state->reload_source)
    g_source_remove(state->reload_source);
  state->reload_source = 0;
  state->view = nullptr;
}

// Clears the source id first, so a later termination can schedule another reload. view is null
// once the widget is destroyed.
gboolean reload_page(gpointer data) {
  auto* state = static_cast<ViewState*>(data);
  state->reload_source = 0;
  if (state->view)
    webkit_web_view_reload(state->view);
  return G_SOURCE_REMOVE;
}

// The web process died (crash, memory limit, killed): the page is blank until it is loaded
// again in a new one. Scheme requests of the dead page still end through their responders.
const char* termination_reason(WebKitWebProcessTerminationReason reason) {
  // Every listed value returns inside the switch; the fallback covers any other value.
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "ended by the program";
  }
  return "unknown";
}

// A termination the program asked for is not recovered. Other terminations are logged each time
// but schedule at most one reload, delayed by the backoff's next_delay for the current time.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  auto* state = static_cast<ViewState*>(data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || !state->view)
    return;
  program_log().say(
      "web view " + state->label +
      ": the web process ended; the page is reloaded (reason: " + termination_reason(reason) + ")");
  if (state->reload_source)
    return;  // one reload already waits
  auto delay = state->backoff.next_delay(RecoveryBackoff::Clock::now());
  state->reload_source = timeout_add<reload_page>(static_cast<guint>(delay.count()), state);
}

// The inspector entry should never appear with developer extras off; removed all the same.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer enabled) {
  // data carries AreDefaultContextMenusEnabled as an int. Returning TRUE stops WebKit from showing
  // any menu.
  if (!GPOINTER_TO_INT(enabled))
    return TRUE;  // no menu at all
  // Iterates a copy because removing items changes the menu's own list.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* l = items; l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    if (webkit_context_menu_item_get_stock_action(item) ==
        WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT)
      webkit_context_menu_remove(menu, item);
  }
  g_list_free(items);
  // FALSE lets WebKit show the menu with the items that remain.
  return FALSE;
}

// Touchpad pinches would zoom the page.
gboolean on_view_event(GtkWidget*, GdkEvent* event, gpointer) {
  // Connected only when pinch zoom is off. TRUE consumes pinch events; every other event passes
  // on.
  return event->type == GDK_TOUCHPAD_PINCH ? TRUE : FALSE;
}

// ---- file drops -----------------------------------------------------------------------------
// The web view's own drag handlers run after these. A drag whose source widget is not ours
// comes from another program: it is taken here and never reaches WebKit (which would navigate
// to a dropped file or hand text to the page). In-page drags keep WebKit's handling.

bool from_other_program(GdkDragContext* context) {
  // A drag started inside this process has a source widget; one from outside has none.
  return gtk_drag_get_source_widget(context) == nullptr;
}

// True when text/uri-list is among the drag's offered targets.
bool carries_files(GdkDragContext* context) {
  GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
  for (GList* l = gdk_drag_context_list_targets(context); l; l = l->next)
    if (GDK_POINTER_TO_ATOM(l->data) == uri_list)
      return true;
  return false;
}

// The paths arrive later through drag-data-received. requested keeps motion from asking again in
// the meantime.
void request_paths(GtkWidget* widget, GdkDragContext* context, guint time, ViewState* state) {
  state->drop.requested = true;
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
}

// External drags without files get no action but are still consumed, so WebKit never sees them.
// With files, motion cancels a pending leave, stores the position, asks for the paths once, sends
// Over only after Enter, and accepts the drag as a copy.
gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                        gpointer data) {
  if (!from_other_program(context))
    return FALSE;
  auto* state = static_cast<ViewState*>(data);
  if (!carries_files(context)) {
    gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
    return TRUE;
  }
  state->drop.leave_pending = false;
  state->drop.x = x;
  state->drop.y = y;
  if (!state->drop.entered && !state->drop.requested) {
    request_paths(widget, context, time, state);  // enter is reported once the paths arrive
  } else if (state->drop.entered) {
    state->emit(WindowEvent::Kind::FileDrop,
                {FileDropEvent::Kind::Over, {}, state->drop.x, state->drop.y});
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

// URIs that g_filename_from_uri cannot turn into a local path are skipped, so the list can be
// shorter than the URIs or empty.
std::vector<std::string> paths_of(GtkSelectionData* selection) {
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(selection);
  if (!uris)
    return paths;
  for (gchar** u = uris; *u; ++u) {
    if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  g_strfreev(uris);
  return paths;
}

// During a drop this emits Drop with the paths, using this signal's coordinates, finishes the drag
// and resets the state. Otherwise it reports Enter once. Stopping emission keeps the data from
// WebKit's own handler.
void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                           GtkSelectionData* selection, guint, guint time, gpointer data) {
  if (!from_other_program(context))
    return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  auto* state = static_cast<ViewState*>(data);
  state->drop.requested = false;
  state->drop.paths = paths_of(selection);
  if (state->drop.dropping) {
    state->emit(WindowEvent::Kind::FileDrop,
                {FileDropEvent::Kind::Drop, state->drop.paths, double(x), double(y)});
    gtk_drag_finish(context, TRUE, FALSE, time);
    // Resetting clears dropping, entered and requested, so the next drag starts fresh.
    state->drop = {};
    return;
  }
  if (!state->drop.entered) {
    state->drop.entered = true;
    state->emit(WindowEvent::Kind::FileDrop,
                {FileDropEvent::Kind::Enter, state->drop.paths, state->drop.x, state->drop.y});
  }
}

// A drop without files is declined and the state reset. With files it marks dropping and asks for
// the paths again, and on_drag_data_received then finishes the drag.
gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                      gpointer data) {
  if (!from_other_program(context))
    return FALSE;
  auto* state = static_cast<ViewState*>(data);
  // Cancels the Leave that GTK queued just before the drop.
  state->drop.leave_pending = false;
  if (!carries_files(context)) {
    gtk_drag_finish(context, FALSE, FALSE, time);
    state->drop = {};
    return TRUE;
  }
  state->drop.dropping = true;
  state->drop.x = x;
  state->drop.y = y;
  request_paths(widget, context, time, state);
  return TRUE;
}

// Runs at idle after a leave. If nothing cleared leave_pending meanwhile, it reports Leave (only
// if Enter was sent) and resets the state. During a drop it leaves everything to the drop's own
// reset.
gboolean report_leave(gpointer data) {
  auto* state = static_cast<ViewState*>(data);
  state->leave_source = 0;
  if (state->drop.leave_pending && state->drop.entered && !state->drop.dropping)
    state->emit(WindowEvent::Kind::FileDrop,
                {FileDropEvent::Kind::Leave, {}, state->drop.x, state->drop.y});
  if (state->drop.leave_pending && !state->drop.dropping)
    state->drop = {};
  return G_SOURCE_REMOVE;
}

// GTK sends leave before every drop too: the leave is reported only if no drop follows.
void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
  if (!from_other_program(context))
    return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  auto* state = static_cast<ViewState*>(data);
  state->drop.leave_pending = true;
  // Only one idle source at a time; further leaves before it runs just keep the flag set.
  if (!state->leave_source)
    state->leave_source = idle_add<report_leave>(G_PRIORITY_DEFAULT_IDLE, state);
}

// ---- environment ----------------------------------------------------------------------------

// What the settings list leaves to the web view's signal handlers.
struct ViewSettings {
  // Not a WebKit setting: decides whether on_context_menu shows a menu at all.
  bool context_menus = true;
  // Not a WebKit setting: when false, on_view_event is connected to swallow pinches.
  bool pinch_zoom = true;
};

// Applies the web-view settings in their order. The ones WebKitGTK has no form for (its engine
// facts name them) never arrive.
ViewSettings apply_settings(WebKitWebView* view, WebKitSettings* settings,
                            const std::vector<WebViewSettingValue>& values) {
  ViewSettings applied;
  using S = WebViewSetting;
  for (const WebViewSettingValue& value : values) {
    switch (value.setting) {
      case S::DefaultBackgroundColor: {
        const Color& c = value.colour;
        // Each channel 0–255 is scaled to 0–1: red 255 gives 1.0, and alpha 128 gives about 0.502.
        GdkRGBA rgba{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
        webkit_web_view_set_background_color(view, &rgba);
        break;
      }
      case S::AreDefaultContextMenusEnabled:
        applied.context_menus = value.flag;
        break;
      case S::AreDevToolsEnabled:
        webkit_settings_set_enable_developer_extras(settings, value.flag);
        break;
      case S::IsScriptEnabled:
        webkit_settings_set_enable_javascript(settings, value.flag);
        break;
      case S::UserAgent:
        webkit_settings_set_user_agent(settings, value.text.c_str());
        break;
      case S::IsPinchZoomEnabled:
        applied.pinch_zoom = value.flag;
        break;
      case S::IsSwipeNavigationEnabled:
        webkit_settings_set_enable_back_forward_navigation_gestures(settings, value.flag);
        break;
      case S::IsStatusBarEnabled:
      case S::IsZoomControlEnabled:
      case S::IsGeneralAutofillEnabled:
      case S::IsNonClientRegionSupportEnabled:
        // Reaching any of these ends the program. A value outside the listed cases does nothing.
        fail_fast("a web-view setting WebKitGTK has no form for was applied");
    }
  }
  return applied;
}

// Destroy notify for kViewStateKey, run when the view is finalised or the data is replaced.
void delete_view_state(gpointer data) {
  delete static_cast<ViewState*>(data);
}

}  // namespace

// Drops the one reference the map holds on each context it created.
WebContexts::~WebContexts() {
  for (auto& [key, entry] : by_profile_)
    g_object_unref(entry.context);
}

// The key is the profile (private, the data folder or default) plus | and the proxy address. A
// folder /data with no proxy gives "/data|", and a private request with no proxy gives "private|".
// Private requests ignore the folder.
Expected<WebKitWebContext*> WebContexts::for_view(const WebViewRequest& request) {
  const std::optional<std::string>& folder = request.environment.user_data_folder;
  std::string key = request.private_profile ? "private" : folder ? *folder : "default";
  key += "|" + (request.proxy ? request.proxy->address() : std::string());
  auto found = by_profile_.find(key);
  if (found == by_profile_.end()) {
    WebKitWebsiteDataManager* manager = nullptr;
    if (request.private_profile) {
      // All private requests with the same proxy share this ephemeral context.
      manager = webkit_website_data_manager_new_ephemeral();
    } else if (folder) {
      // Data goes to the folder itself and the cache to its cache subfolder.
      manager = webkit_website_data_manager_new("base-data-directory", folder->c_str(),
                                                "base-cache-directory",
                                                join_path(*folder, "cache").c_str(), nullptr);
      // Cookies persist only when given a store of their own.
      webkit_cookie_manager_set_persistent_storage(
          webkit_website_data_manager_get_cookie_manager(manager),
          join_path(*folder, "cookies.sqlite").c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    } else {
      manager = webkit_website_data_manager_new(nullptr);
    }
    if (request.proxy) {
      // One custom proxy address for all traffic, with no ignore list.
      WebKitNetworkProxySettings* settings =
          webkit_network_proxy_settings_new(request.proxy->address().c_str(), nullptr);
      webkit_website_data_manager_set_network_proxy_settings(
          manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
      webkit_network_proxy_settings_free(settings);
    }
    // The context keeps the manager, so the local reference is dropped.
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    check_spelling(context);
#ifdef ZORVIK_E2E_TRUSTED_CERT
    // Test builds only: the stand-in for the maker's host presents this certificate.
    GError* error = nullptr;
    // A certificate that fails to load fails the whole request, and the new context is released
    // rather than stored.
    if (GTlsCertificate* cert = g_tls_certificate_new_from_file(ZORVIK_E2E_TRUSTED_CERT, &error)) {
      webkit_web_context_allow_tls_certificate_for_host(context, cert, ZORVIK_E2E_TRUSTED_HOST);
      g_object_unref(cert);
    } else {
      std::string text = error->message;
      g_error_free(error);
      g_object_unref(context);
      return make_error("test certificate: " + text);
    }
#endif
    // A new entry starts with no schemes; the loop below fills them in.
    found = by_profile_.emplace(key, Entry{context, {}}).first;
  }

  Entry& entry = found->second;
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(entry.context);
  for (const auto& registration : request.setup.schemes) {
    // Names already registered on this context are skipped, so each scheme is registered once per
    // context whichever view asks.
    if (entry.schemes.count(registration.scheme))
      continue;
    register_uri_scheme<on_scheme_request>(entry.context, registration.scheme.c_str(), nullptr);
    // The hosted https page calls these schemes across origins.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                                registration.scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_secure(security, registration.scheme.c_str());
    entry.schemes.emplace(registration.scheme, true);
  }
  return entry.context;
}

// Order matters. The context and its schemes exist before the view, settings are applied once the
// view exists, the state is attached before the signals that read it, and loading starts last.
Expected<WebKitWebView*> attach_webview(GtkWindow* window, WebViewRequest request,
                                        WebContexts& contexts, ViewEventSink sink) {
  auto context = contexts.for_view(request);
  if (!context)
    return context.error();
  WebViewSetup& setup = request.setup;

  // Media may start playing without a user gesture.
  WebKitSettings* settings = webkit_settings_new();
  // What WebView2 takes as a browser argument (autoplay) is a setting here.
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
#ifdef ZORVIK_E2E_MOCK_CAPTURE
  // Test builds only: a camera and a microphone that exist under Xvfb, for the permission prompt.
  webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
#endif

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Each script runs in the top frame only, at document start, with no allow or block lists.
  auto add_script = [content](const std::string& source) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  };
  // Setup scripts are added first, so one that defines window.ipc keeps its own; the channel
  // script then leaves it alone.
  for (const auto& source : setup.init_scripts)
    add_script(source);
  add_script(kMessageChannelScript);

  // The view takes its own references to the content manager and settings, so the local ones are
  // dropped afterwards.
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", *context,
                                   "user-content-manager", content, "settings", settings, nullptr));
  g_object_unref(content);
  const ViewSettings applied = apply_settings(view, settings, request.settings);
  g_object_unref(settings);

  const PageRequestContext page_requests = page_request_context(setup);
  attach_page_requests(view, page_requests);
  add_prompting_app(*context, page_requests.app_address, page_requests.own_schemes);
  present_window_on_notification_click(view);
  save_downloads_to_folder(*context);

  // From here on the view's data owns the state, and the early return below destroys the view
  // instead of deleting the state.
  auto* state = new ViewState;
  state->label = setup.label;
  state->schemes = std::move(setup.schemes);
  state->message_handler = std::move(setup.message_handler);
  // Without a presence from the caller a new one is made, so on_view_destroy always has one to
  // mark gone.
  state->presence =
      setup.presence ? std::move(setup.presence) : std::make_shared<WebViewPresence>();
  state->evaluator = std::make_shared<PageEvaluator>(view);
  state->sink = std::move(sink);
  state->view = view;
  g_object_set_data_full(G_OBJECT(view), kViewStateKey, state, delete_view_state);

  connect_signal<on_script_message>(content, "script-message-received::ipc", state);
  // If the channel name cannot be registered, the view is destroyed and only the cause is
  // returned.
  if (!webkit_user_content_manager_register_script_message_handler(content, kMessageChannel)) {
    gtk_widget_destroy(GTK_WIDGET(view));
    return make_error("Failed to initialize the script");
  }

  connect_signal<on_page_close>(view, "close", nullptr);
  connect_signal<on_view_destroy>(view, "destroy", nullptr);
  connect_signal<on_web_process_terminated>(view, "web-process-terminated", state);
  connect_signal<on_context_menu>(view, "context-menu",
                                  GINT_TO_POINTER(applied.context_menus ? 1 : 0));
  // Each finished page load is reported as PageLoaded through the sink.
  watch_page_loads(view, std::move(request.hosted), std::move(request.access),
                   [state] { state->emit(WindowEvent::Kind::PageLoaded); });
  if (!applied.pinch_zoom)
    connect_signal<on_view_event>(view, "event", nullptr);
  // Drop handlers are connected only when the shell takes file drops; otherwise WebKit handles
  // every drag.
  if (request.file_drops_to_shell) {
    connect_signal<on_drag_motion>(view, "drag-motion", state);
    connect_signal<on_drag_drop>(view, "drag-drop", state);
    connect_signal<on_drag_data_received>(view, "drag-data-received", state);
    connect_signal<on_drag_leave>(view, "drag-leave", state);
  }

  gtk_container_add(GTK_CONTAINER(window), with_page_shortcuts(view));
  if (request.focus)
    gtk_widget_grab_focus(GTK_WIDGET(view));
  // Loading starts after every handler is connected, so the first load is already watched.
  webkit_web_view_load_uri(view, setup.start_url.c_str());
  return view;
}

}  // namespace zorvik::gtk
