// The shared realisation cases (tests/support/realisation_cases.h) through the GTK window shell,
// on the display it is started on: one "case" line per case, then the windows are closed.
//   realisation_harness <start url>
#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "common/system/fail_fast.h"
#include "platform/gtk/gtk_shell.h"
#include "support/realisation_cases.h"

namespace zorvik {
namespace {

// The real shell, whose next web view can be made to fail after its window was made.
class FailingWebViews final : public GtkShell {
 public:
  // Set by fail_next_webview; make_webview clears it as it fires, so each request fails exactly
  // one web view creation.
  bool fail_next = false;

 protected:
  // std::exchange reads and resets the flag in one step; otherwise creation goes unchanged to the
  // real GTK shell.
  Expected<WebViewMade> make_webview(NativeWindow window, WebViewRequest request) override {
    if (std::exchange(fail_next, false))
      return make_error("the harness refused the web view");
    return GtkShell::make_webview(window, std::move(request));
  }
};

class Harness final : public testing::RealisationHarness, public ShellEventHandler {
 public:
  explicit Harness(std::string start) { start_url = std::move(start); }

  WindowShell& shell() override { return shell_; }
  std::vector<std::string> window_titles() override {
    std::vector<std::string> titles;
    // gtk_window_list_toplevels returns a fresh list, and g_list_delete_link frees each node as
    // the loop advances, so the list is released by the end; untitled windows are skipped.
    for (GList* l = gtk_window_list_toplevels(); l; l = g_list_delete_link(l, l))
      if (const char* title = gtk_window_get_title(GTK_WINDOW(l->data)))
        titles.emplace_back(title);
    return titles;
  }
  // Scans every top-level window; if several share the title, the last one with a titled transient
  // parent wins. The result is empty when no match has one.
  std::string owner_title(const std::string& title) override {
    std::string owner;
    for (GList* l = gtk_window_list_toplevels(); l; l = g_list_delete_link(l, l)) {
      const char* shown = gtk_window_get_title(GTK_WINDOW(l->data));
      GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(l->data));
      if (shown && title == shown && parent && gtk_window_get_title(parent))
        owner = gtk_window_get_title(parent);
    }
    return owner;
  }
  void fail_next_webview() override { shell_.fail_next = true; }
  // Pumps the default main context without blocking and sleeps 10 ms when nothing was dispatched,
  // so it does not spin. done() is checked before the deadline, and the limit is turned into
  // microseconds to match g_get_monotonic_time.
  void run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) override {
    const gint64 end = g_get_monotonic_time() + limit.count() * 1000;
    while (!done() && g_get_monotonic_time() < end)
      if (!g_main_context_iteration(nullptr, FALSE))
        g_usleep(10000);
  }

  // Runs every shared case once the shell is ready, then destroys all top-level windows.
  void on_ready() override {
    testing::report_realisation_cases(*this);
    for (GList* l = gtk_window_list_toplevels(); l; l = g_list_delete_link(l, l))
      gtk_widget_destroy(GTK_WIDGET(l->data));
  }
  void on_window_event(const WindowEvent& event) override { events.push_back(event); }
  // Every exit request is refused.
  bool on_exit_requested(std::optional<std::int32_t>) override { return false; }
  void on_exit() override { std::printf("exit\n"); }

 private:
  FailingWebViews shell_;
};

}  // namespace
}  // namespace zorvik

int main(int argc, char** argv) {
  zorvik::set_current_thread_name("main");
  zorvik::Harness harness(argc > 1 ? argv[1] : "about:blank");
  // The event loop must exist before run; if creating it fails, fail_fast ends the process.
  if (auto created = harness.shell().create_event_loop(); !created)
    zorvik::fail_fast(created.error().message);
  return harness.shell().run(harness);
}
