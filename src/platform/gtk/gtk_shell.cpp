#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <map>
#include <string>

#include "common/system/fail_fast.h"
#include "platform/gtk/gtk_webview.h"
#include "platform/module_registry.h"
#include "platform/platform_shell.h"

namespace zorvik {
namespace {

constexpr const char* kProgramName = "zorvik";

// Wayland matches a window to its desktop entry by the application id, which must be the entry's
// name, the identifier. GTK would send the program name; each map makes a new toplevel.
void set_wayland_application_id(GtkWidget* window, gpointer identifier) {
#ifdef GDK_WINDOWING_WAYLAND
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  if (gdk_window && GDK_IS_WAYLAND_WINDOW(gdk_window))
    gdk_wayland_window_set_application_id(gdk_window, static_cast<const char*>(identifier));
#else
  (void)window;
  (void)identifier;
#endif
}

bool on_process_main_thread() {
  return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
}

int logical(double value) {
  if (value <= 0)
    return 0;
  if (value >= static_cast<double>(INT_MAX))
    return INT_MAX;
  return static_cast<int>(value + 0.5);
}

void apply_size_limits(GtkWindow* window, const WindowSpec& spec) {
  GdkGeometry geometry{};
  int hints = 0;
  if (spec.min_width || spec.min_height) {
    geometry.min_width = logical(spec.min_width.value_or(0));
    geometry.min_height = logical(spec.min_height.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (spec.max_width || spec.max_height) {
    geometry.max_width = spec.max_width ? logical(*spec.max_width) : G_MAXSHORT;
    geometry.max_height = spec.max_height ? logical(*spec.max_height) : G_MAXSHORT;
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints)
    gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
}

// Both coordinates are needed, and centring wins over them (the position is applied first and
// the centring after it).
bool placed_at_position(const WindowSpec& spec) {
  return spec.x && spec.y && !spec.center;
}

// Keeps the requested size and position inside the work area of the monitor the window opens on.
void keep_inside_work_area(GtkWindow* window, const WindowSpec& spec, int& width, int& height) {
  if (!spec.prevent_overflow)
    return;
  int margin_w = 0, margin_h = 0;
  if (const bool* flag = std::get_if<bool>(&*spec.prevent_overflow)) {
    if (!*flag)
      return;
  } else {
    const auto& margin = std::get<OverflowMargin>(*spec.prevent_overflow);
    margin_w = static_cast<int>(std::min<std::uint32_t>(margin.width, INT_MAX / 4));
    margin_h = static_cast<int>(std::min<std::uint32_t>(margin.height, INT_MAX / 4));
  }
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkMonitor* monitor = placed_at_position(spec) ? gdk_display_get_monitor_at_point(
                                                       display, logical(*spec.x), logical(*spec.y))
                                                 : gdk_display_get_primary_monitor(display);
  if (!monitor)
    monitor = gdk_display_get_monitor(display, 0);
  if (!monitor)
    return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  width = std::max(1, std::min(width, area.width - margin_w));
  height = std::max(1, std::min(height, area.height - margin_h));
  if (placed_at_position(spec)) {
    int x = std::clamp(logical(*spec.x), area.x, std::max(area.x, area.x + area.width - width));
    int y = std::clamp(logical(*spec.y), area.y, std::max(area.y, area.y + area.height - height));
    gtk_window_move(window, x, y);
  }
}

void restrict_functions(GtkWidget* widget, gpointer data) {
  auto functions = static_cast<GdkWMFunction>(GPOINTER_TO_INT(data));
  gdk_window_set_functions(gtk_widget_get_window(widget), functions);
}

void set_icon(GtkWindow* window, const WindowIcon& icon) {
  if (icon.width == 0 || icon.height == 0)
    return;
  const std::size_t needed = std::size_t(icon.width) * icon.height * 4;
  if (icon.rgba.size() < needed)
    fail_fast("window icon pixels are shorter than its size");
  // The pixels stay in the executable's constant data: referenced, not copied.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
      icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
}

class GtkShell final : public WindowShell {
 public:
  ~GtkShell() override {
    for (auto& [label, window] : windows_)
      g_signal_handlers_disconnect_by_data(window, this);
  }

  Expected<void> create_event_loop() override {
    if (!on_process_main_thread())
      return make_error("not on the main thread");
    if (loop_created_)
      return {};
    g_set_prgname(kProgramName);
    if (!gtk_init_check(nullptr, nullptr))
      return make_error("cannot open the display: no display is available");
    loop_created_ = true;
    return {};
  }

  Expected<void> register_module(Module module) override { return modules_.add(std::move(module)); }
  std::vector<const Module*> modules() const override { return modules_.list(); }
  const Module* find_module(std::string_view name) const override { return modules_.find(name); }

  std::int32_t run(ShellEventHandler& handler) override {
    if (!loop_created_)
      fail_fast("the event loop runs before it was created");
    handler_ = &handler;
    g_idle_add_full(G_PRIORITY_HIGH, deliver_ready, this, nullptr);
    gtk_main();
    handler.on_exit();
    handler_ = nullptr;
    return status_;
  }

  Expected<void> create_window(const WindowSpec& spec, WebViewSetup setup,
                               const WindowIcon& icon) override {
    if (!on_process_main_thread())
      return make_error("not on the main thread");
    if (!loop_created_)
      return make_error("the event loop does not exist");
    if (windows_.count(spec.label))
      return make_error("a window labelled " + spec.label + " exists");

    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    // The X11 class is the only per-window form of a window class GTK has.
    gtk_window_set_wmclass(window, kProgramName,
                           spec.window_classname ? spec.window_classname->c_str()
                                                 : std::string(kDefaultWindowClass).c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_window_set_title(window, spec.title.c_str());

    int width = logical(spec.width), height = logical(spec.height);
    if (placed_at_position(spec))
      gtk_window_move(window, logical(*spec.x), logical(*spec.y));
    keep_inside_work_area(window, spec, width, height);
    gtk_window_set_default_size(window, std::max(1, width), std::max(1, height));
    if (spec.center)
      gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    apply_size_limits(window, spec);

    gtk_window_set_resizable(window, spec.resizable);
    gtk_window_set_decorated(window, spec.decorations);
    gtk_window_set_deletable(window, spec.closable);
    int functions = GDK_FUNC_ALL;  // with ALL set, the other bits name what is taken away
    if (!spec.minimizable)
      functions |= GDK_FUNC_MINIMIZE;
    if (!spec.maximizable)
      functions |= GDK_FUNC_MAXIMIZE;
    if (!spec.closable)
      functions |= GDK_FUNC_CLOSE;
    if (functions != GDK_FUNC_ALL)
      g_signal_connect_after(window, "realize", G_CALLBACK(restrict_functions),
                             GINT_TO_POINTER(functions));
    gtk_window_set_focus_on_map(window, spec.focus);
    gtk_window_set_accept_focus(window, spec.focusable);
    gtk_window_set_keep_above(window, spec.always_on_top);
    gtk_window_set_keep_below(window, spec.always_on_bottom && !spec.always_on_top);
    if (spec.visible_on_all_workspaces)
      gtk_window_stick(window);
    gtk_window_set_skip_taskbar_hint(window, spec.skip_taskbar);
    if (spec.maximized)
      gtk_window_maximize(window);
    if (spec.fullscreen)
      gtk_window_fullscreen(window);
    if (spec.theme)
      g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                   *spec.theme == Theme::Dark, nullptr);
    if (spec.transparent) {
      GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
      if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen))
        gtk_widget_set_visual(GTK_WIDGET(window), visual);
      gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
    }
    if (spec.parent)
      if (auto owner = windows_.find(*spec.parent); owner != windows_.end())
        gtk_window_set_transient_for(window, GTK_WINDOW(owner->second));
    set_icon(window, icon);
    if (!setup.identifier.empty()) {
      char* identifier = g_strdup(setup.identifier.c_str());
      g_object_set_data_full(G_OBJECT(window), "zorvik-application-id", identifier, g_free);
      g_signal_connect_after(window, "map", G_CALLBACK(set_wayland_application_id), identifier);
    }

    std::string label = spec.label;
    auto view = gtk::attach_webview(window, spec, std::move(setup), contexts_,
                                    [this](const WindowEvent& e) { emit(e); });
    if (!view) {
      gtk_widget_destroy(GTK_WIDGET(window));
      return view.error();
    }
    windows_.emplace(label, GTK_WIDGET(window));
    g_object_set_data_full(G_OBJECT(window), "zorvik-label", g_strdup(label.c_str()), g_free);
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);

    if (spec.visible) {
      gtk_widget_show_all(GTK_WIDGET(window));
      if (spec.focus)
        gtk_window_present(window);
    } else {
      gtk_widget_show(GTK_WIDGET(*view));
    }
    return {};
  }

  std::size_t window_count() const override { return windows_.size(); }

 private:
  static gboolean deliver_ready(gpointer data) {
    static_cast<GtkShell*>(data)->handler_->on_ready();
    return G_SOURCE_REMOVE;
  }

  static std::string label_of(GtkWidget* window) {
    auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(window), "zorvik-label"));
    return label ? label : "";
  }

  static gboolean on_delete(GtkWidget* window, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    WindowEvent event;
    event.kind = WindowEvent::Kind::CloseRequested;
    event.label = label_of(window);
    self->emit(event);
    return FALSE;  // nothing prevents closing: the window is destroyed
  }

  static void on_destroy(GtkWidget* window, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    std::string label = label_of(window);
    self->windows_.erase(label);
    WindowEvent event;
    event.kind = WindowEvent::Kind::Destroyed;
    event.label = label;
    self->emit(event);
    if (self->windows_.empty() && self->handler_) {
      if (!self->handler_->on_exit_requested(std::nullopt)) {
        self->status_ = 0;
        gtk_main_quit();
      }
    }
  }

  void emit(const WindowEvent& event) {
    if (handler_)
      handler_->on_window_event(event);
  }

  ModuleRegistry modules_;
  gtk::WebContexts contexts_;
  std::map<std::string, GtkWidget*> windows_;
  ShellEventHandler* handler_ = nullptr;
  std::int32_t status_ = 0;
  bool loop_created_ = false;
};

}  // namespace

std::unique_ptr<WindowShell> create_platform_shell() {
  return std::make_unique<GtkShell>();
}

}  // namespace zorvik
