// Realises window records read from their JSON form with the Win32 window shell, each with a web
// view from whatever runtime the loader finds (the tests use the stand-in), and prints what
// Windows knows of each window, one "window" line per record, then closes them all. The
// compositor calls the shell makes are printed as "composition" lines, since wine gives them no
// visible effect.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/system/fail_fast.h"
#include "platform/win32/win32_shell.h"
#include "window/window_icon.h"

namespace zorvik {
namespace {

// Labels and titles match, so output lines can name their window.
const char* const kRecords[] = {
    R"({"label":"closable","title":"closable","closable":false})",
    R"({"label":"fullscreen","title":"fullscreen","fullscreen":true})",
    R"({"label":"transparent","title":"transparent","transparent":true,"backgroundColor":"#102030"})",
    R"({"label":"coloured","title":"coloured","background-color":[1,2,3,200]})",
    R"({"label":"protected","title":"protected","contentProtected":true,"theme":"DARK","shadow":false})",
    R"({"label":"frameless","title":"frameless","decorations":false,"theme":"light"})",
    R"({"label":"overflow","title":"overflow","width":5000,"height":5000,"preventOverflow":{"width":100,"height":80}})",
    R"({"label":"centred","title":"centred","x":10,"y":20,"center":true})",
    R"({"label":"unfocusable","title":"unfocusable","focusable":false})",
};

// Each line is flushed at once, so everything printed before a fail_fast is already visible to the
// reader.
void print(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// GetWindowTextA writes at most 127 characters plus the terminator, which is enough for the
// records' short titles.
std::string title_of(HWND window) {
  char text[128] = "";
  GetWindowTextA(window, text, sizeof text);
  return text;
}

std::string rect_text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

// Forwards to the system and prints each call.
class PrintingComposition final : public WindowComposition {
 public:
  // The real call is made first, so the printed line reports an attempt that has already happened.
  BOOL set_display_affinity(HWND window, DWORD affinity) override {
    BOOL result = system_->set_display_affinity(window, affinity);
    print("composition\t" + title_of(window) + "\tSetWindowDisplayAffinity\t" +
          std::to_string(affinity));
    // Report failure for the newest value so the fallback shows too, as on older systems.
    return affinity == 0x11 ? FALSE : result;
  }
  // Only a four-byte value is printed as a number; any other size prints 0 after the attribute.
  HRESULT set_window_attribute(HWND window, DWORD attribute, const void* value,
                               DWORD size) override {
    HRESULT result = system_->set_window_attribute(window, attribute, value, size);
    DWORD number = 0;
    if (size == sizeof number)
      std::memcpy(&number, value, size);
    print("composition\t" + title_of(window) + "\tDwmSetWindowAttribute\t" +
          std::to_string(attribute) + "=" + std::to_string(number));
    return result;
  }
  HRESULT blend_with_alpha(HWND window) override {
    HRESULT result = system_->blend_with_alpha(window);
    print("composition\t" + title_of(window) + "\tDwmEnableBlurBehindWindow\tempty-region");
    return result;
  }

 private:
  // Each PrintingComposition owns the system composition it forwards every call to.
  std::unique_ptr<WindowComposition> system_ = system_window_composition();
};

class Records final : public ShellEventHandler {
 public:
  explicit Records(WindowShell& shell) : shell_(shell) {}

  // Records are parsed, created and described one at a time in kRecords order, so each "window"
  // line follows that record's "composition" lines; any refusal ends the run through fail_fast.
  // Only after all of them is WM_CLOSE posted to each window.
  void on_ready() override {
    // One opaque pixel as a 1x1 icon; static, so the bytes stay valid for the whole run.
    static const std::uint8_t pixels[4] = {255, 0, 0, 255};
    for (const char* json : kRecords) {
      auto spec = WindowSpec::from_json(json);
      if (!spec)
        fail_fast("record refused: " + spec.error().message);
      WebViewSetup setup;
      setup.label = spec->label;
      setup.identifier = "site.quorin.desktop";
      setup.start_url = "https://quorin.site/vantor/";
      // Read before creating the window, so describe can tell whether creating it took the
      // foreground.
      HWND before = GetForegroundWindow();
      if (auto created = shell_.create_window(*spec, std::move(setup), WindowIcon{pixels, 1, 1});
          !created)
        fail_fast("window " + spec->label + ": " + created.error().message);
      describe(spec->title, before);
    }
    for (HWND window : windows_)
      PostMessageW(window, WM_CLOSE, 0, 0);
  }
  void on_window_event(const WindowEvent&) override {}
  bool on_exit_requested(std::optional<std::int32_t>) override { return false; }
  void on_exit() override { print("exit"); }

 private:
  // The window is found by title, so every record's title must differ from the others' and from
  // any other top-level window's.
  void describe(const std::string& title, HWND foreground_before) {
    HWND window = FindWindowA(nullptr, title.c_str());
    if (!window)
      fail_fast("no window titled " + title);
    windows_.push_back(window);
    RECT rect{};
    GetWindowRect(window, &rect);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    // GetMenuState gives (UINT)-1 when the system menu has no such item, so close-item=0 means
    // Close is absent.
    const bool close_item =
        GetMenuState(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND) != static_cast<UINT>(-1);
    HWND foreground = GetForegroundWindow();
    // The extended style is printed in signed decimal, as GetWindowLongW returns it.
    print("window\t" + title + "\tclose-item=" + std::to_string(close_item) +
          "\trect=" + rect_text(rect) + "\tmonitor=" + rect_text(monitor.rcMonitor) + "\twork=" +
          rect_text(monitor.rcWork) + "\tforeground=" + std::to_string(foreground == window) +
          "\tforeground-kept=" + std::to_string(foreground == foreground_before) +
          "\tex-style=" + std::to_string(GetWindowLongW(window, GWL_EXSTYLE)));
  }

  WindowShell& shell_;
  // The records' windows in creation order, each sent WM_CLOSE at the end of on_ready.
  std::vector<HWND> windows_;
};

}  // namespace
}  // namespace zorvik

int main() {
  zorvik::set_current_thread_name("main");
  // The printing composition is handed to the shell, so every compositor call the shell makes
  // passes through it and is printed.
  auto shell = zorvik::create_win32_shell(std::make_unique<zorvik::PrintingComposition>());
  if (auto loop = shell->create_event_loop(); !loop)
    zorvik::fail_fast(loop.error().message);
  zorvik::Records records(*shell);
  return shell->run(records);
}
