#pragma once

#include <windows.h>

#include <map>
#include <memory>

#include "platform/backend_shell.h"
#include "platform/win32/webview_factory.h"
#include "platform/win32/window_composition.h"

// The window shell on Win32 and WebView2: create_platform_shell() makes one with the system's
// compositor calls, create_win32_shell with the given ones. It carries out the primitives of
// WindowBackend and runs the message loop; what it does is decided in BackendShell and the
// realisation (window/realisation.h).

namespace zorvik {

struct ShellWindow;

class Win32Shell : public BackendShell {
 public:
  explicit Win32Shell(std::unique_ptr<WindowComposition> composition);
  ~Win32Shell() override;
  Expected<void> create_event_loop() override;
  const WebEngineFacts& engine_facts() const override;
  std::string engine_description() const override;

 protected:
  std::int32_t run_loop() override;
  void quit_loop(std::int32_t status) override;
  bool on_ui_thread() const override;
  bool runtime_available() const override;
  std::optional<std::string> application_data_folder() const override;
  std::string preferred_language() const override;
  void report_missing_runtime() override;
  Expected<NativeWindow> make_window(const WindowIdentity& identity) override;
  Expected<void> apply_field(NativeWindow native, const WindowFieldValue& field) override;
  Expected<WebViewMade> make_webview(NativeWindow native, WebViewRequest request) override;
  void tear_down(NativeWindow native) override;

 private:
  static void release(ShellWindow& window);
  void set_dark_title_bar(HWND handle, bool dark);
  void show_page_full_screen(HWND handle, bool on);
  void on_destroyed(HWND handle);
  static void apply_size_limits(ShellWindow& window, MINMAXINFO& limits);
  static LRESULT window_procedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT message_procedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam);

  HINSTANCE instance_;
  DWORD ui_thread_ = 0;
  HWND message_window_ = nullptr;
  std::optional<std::string> runtime_;  // the probe's: "<version> in <folder>"
  std::unique_ptr<WindowComposition> composition_;
  std::map<HWND, std::unique_ptr<ShellWindow>> windows_;
  std::unique_ptr<WebViewFactory> webviews_;
};

// The Win32 window shell, making its compositor calls through `composition`.
std::unique_ptr<WindowShell> create_win32_shell(std::unique_ptr<WindowComposition> composition);

}  // namespace zorvik
