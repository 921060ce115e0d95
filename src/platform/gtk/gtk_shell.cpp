/*
 * Implements the GTK and WebKitGTK window backend on top of BackendShell. create_event_loop must
 * succeed on the process's main thread before run_loop, which queues a high-priority idle so that
 * ready is delivered once gtk_main runs. Each window made by make_window carries a heap
 * WindowState under kWindowStateKey, freed with the window. apply_field records there what GTK
 * takes only together, or only after realize or map, and the realize and map handlers apply it
 * then. Delete and destroy signals go to close_requested and destroyed, and web views report page
 * loads and file drops through the callback given to attach_webview.
 */
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>

#include "common/system/fail_fast.h"
#include "platform/gtk/gtk_entries.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/gtk/theme_variant.h"
#include "platform/platform_shell.h"

namespace zorvik {
namespace {

constexpr const char* kProgramName = "zorvik";
constexpr const char* kWindowStateKey = "zorvik-window-state";

// WebKitGTK takes a proxy as the profile's setting, has no private-mode switch to miss and shows
// no status bar, zoom control, autofill or non-client region it could be told about.
const WebEngineFacts kWebKitGtk{
    SchemeAddressing::OwnScheme,
    ProxyForm::ProfileSetting,
    {WebViewSetting::IsStatusBarEnabled, WebViewSetting::IsZoomControlEnabled,
     WebViewSetting::IsGeneralAutofillEnabled, WebViewSetting::IsNonClientRegionSupportEnabled},
    true,
    "linux",
};

bool on_process_main_thread() {
  // On Linux the main thread's thread id equals the process id, so comparing gettid with getpid
  // tells whether this is the thread that started the process.
  return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
}

int logical(double value) {
  // Rounds to the nearest int, clamped to 0 and INT_MAX: 0.4 gives 0, 2.5 gives 3, and -3 gives 0.
  if (value <= 0)
    return 0;
  if (value >= static_cast<double>(INT_MAX))
    return INT_MAX;
  return static_cast<int>(value + 0.5);
}

// What the fields of one window have asked so far, where GTK takes them together.
struct WindowState {
  NativeWindow native;
  std::string application_id;
  int functions = GDK_FUNC_ALL;  // with ALL set, the other bits name what is taken away
  // Min and max sizes are resent together with hints each time either is set, because
  // gtk_window_set_geometry_hints takes them as one set.
  GdkGeometry geometry{};
  // GdkWindowHints bits for the limits set so far in geometry; bits are only ever added.
  int hints = 0;
  // The last requested default size, at least 1 by 1, which keep_inside_work_area reads and
  // shrinks.
  int width = 1, height = 1;
  // Set only by a Position field; keep_inside_work_area picks the monitor by it.
  std::optional<std::pair<int, int>> position;
  // Applied on each map, and at once when the window is already mapped.
  std::optional<Theme> theme;
};

WindowState& state_of(GtkWindow* window) {
  // Precondition: the window was made by make_window, which attaches the state this dereferences.
  return *static_cast<WindowState*>(g_object_get_data(G_OBJECT(window), kWindowStateKey));
}

// Wayland matches a window to its desktop entry by the application id, which must be the entry's
// name. GTK would send the program name; each map makes a new toplevel.
void set_wayland_application_id(GtkWidget* window, gpointer) {
#ifdef GDK_WINDOWING_WAYLAND
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  const std::string& id = state_of(GTK_WINDOW(window)).application_id;
  // Skipped for non-Wayland windows, before the window has a GdkWindow, and when no application id
  // was given.
  if (gdk_window && GDK_IS_WAYLAND_WINDOW(gdk_window) && !id.empty())
    gdk_wayland_window_set_application_id(gdk_window, id.c_str());
#else
  (void)window;
#endif
}

void restrict_functions(GtkWidget* widget, gpointer) {
  const int functions = state_of(GTK_WINDOW(widget)).functions;
  // gdk_window_set_functions needs the GdkWindow, which exists only after realize; when nothing is
  // taken away the call is skipped.
  if (functions != GDK_FUNC_ALL)
    gdk_window_set_functions(gtk_widget_get_window(widget), static_cast<GdkWMFunction>(functions));
}

void apply_theme(GtkWidget* widget, gpointer) {
  if (const std::optional<Theme>& theme = state_of(GTK_WINDOW(widget)).theme)
    gtk::set_theme_variant(widget, *theme == Theme::Dark);
}

void take_function(GtkWindow* window, GdkWMFunction function, bool keep) {
  int& functions = state_of(window).functions;
  // With GDK_FUNC_ALL set, a set bit removes that function, so keep clears the bit and !keep sets
  // it: Minimizable false turns ALL into ALL|MINIMIZE, meaning every function but minimize.
  functions = keep ? functions & ~function : functions | function;
}

void set_icon(GtkWindow* window, const WindowIcon& icon) {
  // The pixels stay in the executable's constant data: referenced, not copied.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
      icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr);
  // The window takes its own reference to the pixbuf, so dropping this one leaves the icon in
  // place.
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
}

// Keeps the requested size, and the position when one was given, inside the work area of the
// monitor the window opens on, less the margin.
void keep_inside_work_area(GtkWindow* window, const OverflowMargin& margin) {
  WindowState& state = state_of(window);
  // Margins are capped at INT_MAX/4 so that the cast to int and the subtraction from the work area
  // cannot overflow.
  const int margin_w = static_cast<int>(std::min<std::uint32_t>(margin.width, INT_MAX / 4));
  const int margin_h = static_cast<int>(std::min<std::uint32_t>(margin.height, INT_MAX / 4));
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  // A requested position picks the monitor under it, otherwise the primary monitor; the first
  // monitor is the fallback when neither is found.
  GdkMonitor* monitor = state.position ? gdk_display_get_monitor_at_point(
                                             display, state.position->first, state.position->second)
                                       : gdk_display_get_primary_monitor(display);
  if (!monitor)
    monitor = gdk_display_get_monitor(display, 0);
  if (!monitor)
    return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  // The size is capped at the work area less the margin but never drops below 1: a 1920-wide area
  // with margin 100 turns width 2500 into 1820.
  state.width = std::max(1, std::min(state.width, area.width - margin_w));
  state.height = std::max(1, std::min(state.height, area.height - margin_h));
  gtk_window_set_default_size(window, state.width, state.height);
  if (state.position) {
    // The position is clamped so that the far edge stays inside the area; when the window is at
    // least as wide as the area, max keeps the range from being empty and x becomes area.x.
    int x = std::clamp(state.position->first, area.x,
                       std::max(area.x, area.x + area.width - state.width));
    int y = std::clamp(state.position->second, area.y,
                       std::max(area.y, area.y + area.height - state.height));
    gtk_window_move(window, x, y);
  }
}

void delete_window_state(gpointer data) {
  delete static_cast<WindowState*>(data);
}

}  // namespace

// Removes only handlers whose data is this shell, which are on_delete and on_destroy, from every
// toplevel; the loop is skipped when GTK was never initialised.
GtkShell::~GtkShell() {
  // Windows the system still destroys later report to no one.
  if (loop_created_)
    for (GList* l = gtk_window_list_toplevels(); l; l = g_list_delete_link(l, l))
      g_signal_handlers_disconnect_by_data(l->data, this);
}

Expected<void> GtkShell::create_event_loop() {
  // The thread check comes first, so a repeated call from another thread fails even after the loop
  // exists.
  if (!on_process_main_thread())
    return make_error("not on the main thread");
  if (loop_created_)
    return {};
  // The program name is set before gtk_init_check so that GTK uses it from initialisation on.
  g_set_prgname(kProgramName);
  if (!gtk_init_check(nullptr, nullptr))
    return make_error("cannot open the display: no display is available");
  loop_created_ = true;
  return {};
}

const WebEngineFacts& GtkShell::engine_facts() const {
  return kWebKitGtk;
}

// The libraries this run loaded, which may be newer than those it was built with.
std::string GtkShell::engine_description() const {
  auto version = [](unsigned major, unsigned minor, unsigned micro) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(micro);
  };
  return "WebKitGTK " +
         version(webkit_get_major_version(), webkit_get_minor_version(),
                 webkit_get_micro_version()) +
         ", GTK " +
         version(gtk_get_major_version(), gtk_get_minor_version(), gtk_get_micro_version());
}

std::int32_t GtkShell::run_loop() {
  // Enforces the order create_event_loop, then run_loop: running without GTK initialised ends the
  // process.
  if (!loop_created_)
    fail_fast("the event loop runs before it was created");
  // The high-priority idle fires on the first iteration of gtk_main, so deliver_ready happens only
  // once the loop is running.
  gtk::idle_add<on_loop_started>(G_PRIORITY_HIGH, this);
  gtk_main();
  // status_ holds what quit_loop stored before gtk_main returned.
  return status_;
}

void GtkShell::quit_loop(std::int32_t status) {
  status_ = status;
  gtk_main_quit();
}

bool GtkShell::on_ui_thread() const {
  // Before create_event_loop succeeds, no thread counts as the UI thread.
  return loop_created_ && on_process_main_thread();
}

bool GtkShell::runtime_available() const {
  return true;
}

void GtkShell::report_missing_runtime() {}

std::optional<std::string> GtkShell::application_data_folder() const {
  const char* dir = g_get_user_data_dir();
  if (!dir || !*dir)
    return std::nullopt;
  return std::string(dir);
}

std::string GtkShell::preferred_language() const {
  const char* const* languages = g_get_language_names();
  // The first entry in GLib's language list is the most preferred; the result is an empty string
  // when the list is empty.
  return languages && languages[0] ? languages[0] : "";
}

Expected<NativeWindow> GtkShell::make_window(const WindowIdentity& identity) {
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  auto* state = new WindowState;
  state->native = NativeWindow{window};
  state->application_id = identity.application_id;
  // delete_window_state frees the state when the window is finalized, so the state lives exactly
  // as long as the window.
  g_object_set_data_full(G_OBJECT(window), kWindowStateKey, state, delete_window_state);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  // The X11 class is the only per-window form of a window class GTK has.
  gtk_window_set_wmclass(window, kProgramName, identity.class_name.c_str());
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (identity.owner)
    gtk_window_set_transient_for(window, GTK_WINDOW(identity.owner->handle));
  // Function restrictions need the realized GdkWindow; the theme and Wayland id are applied after
  // each map, when the GdkWindow exists.
  gtk::connect_signal_after<restrict_functions>(window, "realize", nullptr);
  gtk::connect_signal_after<apply_theme>(window, "map", nullptr);
  gtk::connect_signal_after<set_wayland_application_id>(window, "map", nullptr);
  // Only these two handlers carry this as data, and the destructor disconnects by that data.
  gtk::connect_signal<on_delete>(window, "delete-event", this);
  gtk::connect_signal<on_destroy>(window, "destroy", this);
  return state->native;
}

Expected<void> GtkShell::apply_field(NativeWindow native, const WindowFieldValue& field) {
  auto* window = GTK_WINDOW(native.handle);
  WindowState& state = state_of(window);
  using F = WindowField;
  switch (field.field) {
    case F::Title:
      gtk_window_set_title(window, field.as<std::string>().c_str());
      break;
    case F::Icon:
      set_icon(window, field.as<WindowIcon>());
      break;
    case F::Decorations:
      gtk_window_set_decorated(window, field.as<bool>());
      break;
    case F::Resizable:
      gtk_window_set_resizable(window, field.as<bool>());
      break;
    case F::Minimizable:
      take_function(window, GDK_FUNC_MINIMIZE, field.as<bool>());
      break;
    case F::Maximizable:
      take_function(window, GDK_FUNC_MAXIMIZE, field.as<bool>());
      break;
    case F::Closable:
      gtk_window_set_deletable(window, field.as<bool>());
      // Closable acts twice: the deletable hint drops the close button, and the function mask
      // tells the window manager.
      take_function(window, GDK_FUNC_CLOSE, field.as<bool>());
      break;
    case F::Focusable:
      gtk_window_set_accept_focus(window, field.as<bool>());
      break;
    case F::AlwaysOnTop:
      gtk_window_set_keep_above(window, field.as<bool>());
      break;
    case F::AlwaysOnBottom:
      gtk_window_set_keep_below(window, field.as<bool>());
      break;
    case F::SkipTaskbar:
      gtk_window_set_skip_taskbar_hint(window, field.as<bool>());
      break;
    case F::VisibleOnAllWorkspaces:
      // Only true is acted on; false leaves the window as it is.
      if (field.as<bool>())
        gtk_window_stick(window);
      break;
    case F::Theme:
      state.theme = field.as<Theme>();
      // Before the first map, the stored theme waits for apply_theme on map; once the window is
      // mapped, it is applied now.
      if (gtk_widget_get_mapped(GTK_WIDGET(window)))
        apply_theme(GTK_WIDGET(window), nullptr);
      break;
    case F::Transparent:
      // An RGBA visual is used only when the screen offers one; app-paintable stops GTK from
      // painting the opaque background either way.
      if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(window))))
        gtk_widget_set_visual(GTK_WIDGET(window), visual);
      gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
      break;
    case F::ContentProtected:  // X11 has no capture exclusion
    case F::Shadow:            // the window manager draws the frame and its shadow
    case F::BackgroundColor:   // the web view fills the window; its own colour is a setting
      break;
    case F::Position: {
      const auto& at = field.as<LogicalPosition>();
      // The position is both stored for keep_inside_work_area and applied at once.
      state.position = {logical(at.x), logical(at.y)};
      gtk_window_move(window, state.position->first, state.position->second);
      break;
    }
    case F::InnerSize: {
      const auto& size = field.as<LogicalSize>();
      // Sizes are at least 1, so a requested width of 0 becomes 1.
      state.width = std::max(1, logical(size.width));
      state.height = std::max(1, logical(size.height));
      gtk_window_set_default_size(window, state.width, state.height);
      break;
    }
    case F::MinSize: {
      const auto& limit = field.as<SizeLimit>();
      // An unset minimum side becomes 0, meaning no minimum in that direction.
      state.geometry.min_width = logical(limit.width.value_or(0));
      state.geometry.min_height = logical(limit.height.value_or(0));
      state.hints |= GDK_HINT_MIN_SIZE;
      // The hints accumulate, so setting MaxSize after MinSize sends the minimum again with it.
      gtk_window_set_geometry_hints(window, nullptr, &state.geometry,
                                    static_cast<GdkWindowHints>(state.hints));
      break;
    }
    case F::MaxSize: {
      const auto& limit = field.as<SizeLimit>();
      // An unset maximum side becomes G_MAXSHORT, the largest short, because GTK takes both
      // maximums together.
      state.geometry.max_width = limit.width ? logical(*limit.width) : G_MAXSHORT;
      state.geometry.max_height = limit.height ? logical(*limit.height) : G_MAXSHORT;
      state.hints |= GDK_HINT_MAX_SIZE;
      gtk_window_set_geometry_hints(window, nullptr, &state.geometry,
                                    static_cast<GdkWindowHints>(state.hints));
      break;
    }
    case F::KeepInsideWorkArea:
      // Uses the size and position stored by earlier fields, so it acts only on what was applied
      // before it.
      keep_inside_work_area(window, field.as<OverflowMargin>());
      break;
    case F::Centre:
      gtk_window_set_position(window, GTK_WIN_POS_CENTER);
      break;
    case F::Fullscreen:
      gtk_window_fullscreen(window);
      break;
    case F::Maximized:
      gtk_window_maximize(window);
      break;
    case F::Visibility: {
      const auto& showing = field.as<Showing>();
      // Focus-on-map is set even for a hidden window, so a later show follows the same choice.
      gtk_window_set_focus_on_map(window, showing.take_focus);
      if (showing.visible) {
        gtk_widget_show(GTK_WIDGET(window));
        if (showing.take_focus)
          gtk_window_present(window);
      }
      break;
    }
  }
  return {};
}

Expected<WebViewMade> GtkShell::make_webview(NativeWindow native, WebViewRequest request) {
  // This view's events are mapped back to the window: PageLoaded goes to page_loaded and every
  // other kind to file_drop.
  auto view =
      gtk::attach_webview(GTK_WINDOW(native.handle), std::move(request), contexts_,
                          [this, native](WindowEvent::Kind kind, const FileDropEvent& drop) {
                            if (kind == WindowEvent::Kind::PageLoaded)
                              page_loaded(native);
                            else
                              file_drop(native, drop);
                          });
  // A failed attach passes its error on; on success the view is reported as made.
  if (!view)
    return std::move(view).error();
  return WebViewMade::Made;
}

void GtkShell::tear_down(NativeWindow native) {
  // Destroying the widget emits destroy, which reaches on_destroy and then
  // BackendShell::destroyed.
  gtk_widget_destroy(GTK_WIDGET(native.handle));
}

gboolean GtkShell::on_loop_started(gpointer data) {
  static_cast<GtkShell*>(data)->deliver_ready();
  // Removing the source makes ready fire once per run.
  return G_SOURCE_REMOVE;
}

gboolean GtkShell::on_delete(GtkWidget* window, GdkEvent*, gpointer data) {
  static_cast<GtkShell*>(data)->close_requested(NativeWindow{window});
  return FALSE;  // nothing prevents closing: the window is destroyed
}

void GtkShell::on_destroy(GtkWidget* window, gpointer data) {
  static_cast<GtkShell*>(data)->destroyed(NativeWindow{window});
}

std::unique_ptr<WindowShell> create_platform_shell() {
  return std::make_unique<GtkShell>();
}

}  // namespace zorvik
