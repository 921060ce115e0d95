#pragma once

#include <gtk/gtk.h>

#include "platform/backend_shell.h"
#include "platform/gtk/gtk_webview.h"

// The window shell on GTK 3 and WebKitGTK 4.1: create_platform_shell() makes one. It carries out
// the primitives of WindowBackend and runs GTK's loop; what it does is decided in BackendShell
// and the realisation (window/realisation.h).

namespace zorvik {

class GtkShell : public BackendShell {
 public:
  ~GtkShell() override;
  Expected<void> create_event_loop() override;
  const WebEngineFacts& engine_facts() const override;
  std::string engine_description() const override;

 protected:
  std::int32_t run_loop() override;
  void quit_loop(std::int32_t status) override;
  bool on_ui_thread() const override;
  bool runtime_available() const override;
  void report_missing_runtime() override;
  std::optional<std::string> application_data_folder() const override;
  std::string preferred_language() const override;
  Expected<NativeWindow> make_window(const WindowIdentity& identity) override;
  Expected<void> apply_field(NativeWindow native, const WindowFieldValue& field) override;
  Expected<WebViewMade> make_webview(NativeWindow native, WebViewRequest request) override;
  void tear_down(NativeWindow native) override;

 private:
  static gboolean on_loop_started(gpointer data);
  static gboolean on_delete(GtkWidget* window, GdkEvent*, gpointer data);
  static void on_destroy(GtkWidget* window, gpointer data);

  gtk::WebContexts contexts_;
  std::int32_t status_ = 0;
  bool loop_created_ = false;
};

}  // namespace zorvik
