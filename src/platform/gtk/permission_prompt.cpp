/*
 * Puts WebKit permission requests for a camera, a microphone, the screen, the location,
 * notifications or the clipboard to the user in a modal dialog, and keeps each answer on the web
 * context by site and kind. attach_permission_prompt hangs a PermissionFrames record on the view
 * and keeps it current from load-changed and from the response policy of subframe documents.
 * add_prompting_app lists the context's apps. On permission-request, asker_for turns those frames
 * and apps into a PermissionAsker that either refuses or names the site. A kept answer is
 * replayed; otherwise a dialog asks, and its response is kept and applied.
 */
#include "platform/gtk/permission_prompt.h"

#include <gtk/gtk.h>

#include <map>
#include <string>
#include <vector>

#include "common/log/log.h"
#include "platform/gtk/gtk_entries.h"
#include "window/permission_asker.h"

namespace zorvik::gtk {
namespace {

// Keys of g_object data: the answers and the apps hang on the web context and are shared by its
// views, while the frames hang on each view.
constexpr const char* kAnswersKey = "zorvik-permission-answers";
constexpr const char* kAppsKey = "zorvik-permission-apps";
constexpr const char* kFramesKey = "zorvik-permission-frames";

// One app as add_prompting_app received it, passed to permission_asker as the app a page's frames
// may belong to.
struct PromptingApp {
  std::string address;
  std::vector<std::string> own_schemes;
};
using PromptingApps = std::vector<PromptingApp>;  // kept with the web context

// Answers given in this run, by site and kind; kept with the web context, which lives as long.
using Answers = std::map<std::string, bool>;

// Made on first use and owned by the context, which deletes the map when it is finalised; every
// view of the context therefore shares the same answers.
Answers& answers_of(WebKitWebView* view) {
  GObject* context = G_OBJECT(webkit_web_view_get_context(view));
  auto* answers = static_cast<Answers*>(g_object_get_data(context, kAnswersKey));
  if (!answers) {
    answers = new Answers;
    g_object_set_data_full(context, kAnswersKey, answers,
                           [](gpointer a) { delete static_cast<Answers*>(a); });
  }
  return *answers;
}

// What the request asks for, as the dialog says it; null for requests the user is not asked.
const char* what_is_asked(WebKitPermissionRequest* request) {
  // A screen-share request is named as such before its audio and video flags are read.
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(media))
      return "share your screen";
    const bool audio = webkit_user_media_permission_is_for_audio_device(media);
    const bool video = webkit_user_media_permission_is_for_video_device(media);
    if (audio && video)
      return "use your camera and microphone";
    // A media request for neither audio nor video gets null, so the handler returns FALSE and
    // WebKit's default applies.
    return video ? "use your camera" : audio ? "use your microphone" : nullptr;
  }
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request))
    return "know your location";
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request))
    return "show notifications";
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request))
    return "read your clipboard";
  return nullptr;
}

// Who the request may be put to the user as: the first of the context's apps that lets it be
// asked, else the refusal as the first app sees it.
PermissionAsker asker_for(WebKitWebView* view) {
  // Set with the handler that calls this (attach_permission_prompt).
  const PermissionFrames& seen =
      *static_cast<PermissionFrames*>(g_object_get_data(G_OBJECT(view), kFramesKey));
  // With no apps registered, the asker is built with an empty app. With two apps A and B, where A
  // refuses and B allows, B's asker is returned; where both refuse, A's refusal is the one logged.
  auto* apps = static_cast<PromptingApps*>(
      g_object_get_data(G_OBJECT(webkit_web_view_get_context(view)), kAppsKey));
  if (!apps || apps->empty())
    return permission_asker(seen, {});
  PermissionAsker first;
  for (const PromptingApp& app : *apps) {
    PermissionAsker asker = permission_asker(seen, {app.address, app.own_schemes});
    if (!asker.refused)
      return asker;
    // Only the first app's refusal is kept, so the logged line does not depend on how many apps
    // there are.
    if (&app == &apps->front())
      first = std::move(asker);
  }
  return first;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* frames = static_cast<PermissionFrames*>(data);
  switch (event) {
    // From the start of a main-frame load until it commits or finishes, the view is marked
    // loading, and asker_for sees this.
    case WEBKIT_LOAD_STARTED:
    case WEBKIT_LOAD_REDIRECTED:
      frames->main_frame_loading = true;
      break;
    case WEBKIT_LOAD_COMMITTED: {
      // The view's address is the document's now, and stays so until the next load.
      const char* uri = webkit_web_view_get_uri(view);
      frames->main_frame_address = uri ? uri : "";
      // A committed document starts with no subframes, so sites recorded for the previous page are
      // dropped.
      frames->subframe_sites.clear();
      frames->main_frame_loading = false;
      break;
    }
    case WEBKIT_LOAD_FINISHED:  // also after a load that failed before committing
      // Clearing the flag here as well keeps a load that never committed from leaving the view
      // marked as loading.
      frames->main_frame_loading = false;
      break;
  }
}

// Every document a subframe receives passes the response policy first; nothing is decided here.
gboolean on_subframe_response(WebKitWebView*, WebKitPolicyDecision* decision,
                              WebKitPolicyDecisionType type, gpointer data) {
  // Returning FALSE everywhere leaves navigation and response decisions to WebKit and any other
  // handler; this only watches.
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
    return FALSE;
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  // The main frame's own document is skipped because its address is taken at LOAD_COMMITTED.
  if (webkit_response_policy_decision_is_main_frame_main_resource(response))
    return FALSE;
  const char* uri =
      webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response));
  record_subframe(*static_cast<PermissionFrames*>(data), uri ? uri : "");
  return FALSE;
}

// Everything the dialog's response needs. The request holds a reference taken in
// on_permission_request, and the key is the site and the wording joined by "|".
struct PendingAnswer {
  WebKitPermissionRequest* request;
  WebKitWebView* view;  // weak: the answer is kept only while the view exists
  std::string key;
};

void answer(WebKitPermissionRequest* request, bool allowed) {
  if (allowed)
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
}

void on_dialog_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingAnswer*>(data);
  // Any response except Allow denies: Deny, Escape and closing the dialog alike. That denial is
  // kept too, so the site is not asked again in this run.
  const bool allowed = response == GTK_RESPONSE_ACCEPT;
  // The weak pointer is null once the view is finalised; the request is then still answered, but
  // nothing is stored.
  if (pending->view)
    answers_of(pending->view)[pending->key] = allowed;
  answer(pending->request, allowed);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Shaped as a GClosureNotify for the handler given to connect_signal_owning. It drops the weak
// pointer, but only while the view lives, because it was already removed when the view went.
void forget_pending(gpointer data, GClosure*) {
  auto* pending = static_cast<PendingAnswer*>(data);
  if (pending->view)
    g_object_remove_weak_pointer(G_OBJECT(pending->view),
                                 reinterpret_cast<gpointer*>(&pending->view));
  g_object_unref(pending->request);  // unanswered: WebKit denies it
  delete pending;
}

// TRUE tells WebKit the request is handled here, whether it is denied, replayed or left to the
// dialog; FALSE hands it back to WebKit.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  const char* what = what_is_asked(request);
  if (!what)
    return FALSE;
  const PermissionAsker asker = asker_for(view);
  if (asker.refused) {
    program_log().say(refused_permission_line(what, asker));
    webkit_permission_request_deny(request);
    return TRUE;
  }
  const std::string& site = asker.site;
  std::string key = site + "|" + what;
  Answers& answers = answers_of(view);
  if (auto known = answers.find(key); known != answers.end()) {
    answer(request, known->second);
    return TRUE;
  }
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // gtk_widget_get_toplevel returns the view itself when it is not yet in a window, so the dialog
  // then gets no parent.
  GtkWindow* parent = gtk_widget_is_toplevel(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  // The site and the wording go in as arguments to the format, never as the format string itself.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s wants to %s", site.c_str(), what);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog),
                                           "You will not be asked again until the app restarts.");
  gtk_window_set_title(GTK_WINDOW(dialog), ("Permission request from " + site).c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Deny", GTK_RESPONSE_REJECT, "_Allow",
                         GTK_RESPONSE_ACCEPT, nullptr);
  // Deny is the default, so pressing Enter does not grant anything.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
  auto* pending =
      new PendingAnswer{WEBKIT_PERMISSION_REQUEST(g_object_ref(request)), view, std::move(key)};
  // If the view is destroyed while the dialog is open, GLib nulls pending->view.
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&pending->view));
  connect_signal_owning<on_dialog_response, forget_pending>(dialog, "response", pending);
  gtk_widget_show_all(dialog);
  return TRUE;
}

}  // namespace

// The frames record belongs to the view and is deleted with it. Each handler receives the raw
// pointer and relies on the view outliving its own signals.
void attach_permission_prompt(WebKitWebView* view) {
  auto* frames = new PermissionFrames;
  g_object_set_data_full(G_OBJECT(view), kFramesKey, frames,
                         [](gpointer f) { delete static_cast<PermissionFrames*>(f); });
  connect_signal<on_load_changed>(view, "load-changed", frames);
  connect_signal<on_subframe_response>(view, "decide-policy", frames);
  connect_signal<on_permission_request>(view, "permission-request", nullptr);
}

void add_prompting_app(WebKitWebContext* context, const std::string& app_address,
                       const std::vector<std::string>& own_schemes) {
  auto* apps = static_cast<PromptingApps*>(g_object_get_data(G_OBJECT(context), kAppsKey));
  if (!apps) {
    apps = new PromptingApps;
    g_object_set_data_full(G_OBJECT(context), kAppsKey, apps,
                           [](gpointer a) { delete static_cast<PromptingApps*>(a); });
  }
  // The same address and schemes are registered once per web view, so a repeat is ignored. Order
  // is kept, and the first entry is the one whose refusal gets reported.
  for (const PromptingApp& app : *apps)
    if (app.address == app_address && app.own_schemes == own_schemes)
      return;
  apps->push_back({app_address, own_schemes});
}

}  // namespace zorvik::gtk
