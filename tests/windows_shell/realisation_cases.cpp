// The shared realisation cases (tests/support/realisation_cases.h) through the Win32 window shell,
// each web view from whatever runtime the loader finds (the tests use the stand-in): one "case"
// line per case, then the windows are closed.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "common/system/fail_fast.h"
#include "common/system/windows_text.h"
#include "platform/win32/win32_shell.h"
#include "support/realisation_cases.h"

namespace zorvik {
namespace {

// The real shell, whose next web view can be made to fail after its window was made.
class FailingWebViews final : public Win32Shell {
 public:
  // Unlike window_records, this shell gets the system's composition, so no compositor calls are
  // printed.
  FailingWebViews() : Win32Shell(system_window_composition()) {}
  // Set by fail_next_webview and consumed by the very next make_webview call.
  bool fail_next = false;

 protected:
  // The refusal comes after the window exists, since the call already receives it; std::exchange
  // clears the flag, so only one web view fails per request.
  Expected<WebViewMade> make_webview(NativeWindow window, WebViewRequest request) override {
    if (std::exchange(fail_next, false))
      return make_error("the harness refused the web view");
    return Win32Shell::make_webview(window, std::move(request));
  }
};

std::string title_of(HWND window) {
  wchar_t text[256] = L"";
  GetWindowTextW(window, text, 256);
  return narrow(text);
}

// Only windows of the calling thread are collected, which is the thread the shell's windows run
// on, in the order EnumThreadWindows gives them.
std::vector<HWND> top_level_windows() {
  std::vector<HWND> windows;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM list) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  return windows;
}

class Harness final : public testing::RealisationHarness, public ShellEventHandler {
 public:
  Harness() { start_url = "https://quorin.site/vantor/"; }

  WindowShell& shell() override { return shell_; }
  std::vector<std::string> window_titles() override {
    std::vector<std::string> titles;
    for (HWND window : top_level_windows())
      titles.push_back(title_of(window));
    return titles;
  }
  // Returns the owner's title for the first window with this title that has an owner, or an empty
  // string when there is none.
  std::string owner_title(const std::string& title) override {
    for (HWND window : top_level_windows())
      if (title_of(window) == title)
        if (HWND owner = GetWindow(window, GW_OWNER))
          return title_of(owner);
    return {};
  }
  void fail_next_webview() override { shell_.fail_next = true; }
  // MsgWaitForMultipleObjects waits at most 20 ms for input, so the loop neither spins while idle
  // nor overruns the limit by much more than one wait and one dispatch round; GetTickCount64 does
  // not wrap.
  void run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) override {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(limit.count());
    MSG message;
    while (!done() && GetTickCount64() < end) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
  }

  // Posting WM_CLOSE to every visible window once the cases are reported lets the run end and
  // reach on_exit; hidden windows are left as they are.
  void on_ready() override {
    testing::report_realisation_cases(*this);
    for (HWND window : top_level_windows())
      if (IsWindowVisible(window))
        PostMessageW(window, WM_CLOSE, 0, 0);
  }
  void on_window_event(const WindowEvent& event) override { events.push_back(event); }
  // Returns false for every exit request, whatever code it carries.
  bool on_exit_requested(std::optional<std::int32_t>) override { return false; }
  // Flushed so the "exit" line reaches a reader before the process ends.
  void on_exit() override {
    std::printf("exit\n");
    std::fflush(stdout);
  }

 private:
  FailingWebViews shell_;
};

}  // namespace
}  // namespace zorvik

int main() {
  zorvik::set_current_thread_name("main");
  zorvik::Harness harness;
  // The event loop must exist before run; if it cannot be made, fail_fast ends the program with
  // its message.
  if (auto created = harness.shell().create_event_loop(); !created)
    zorvik::fail_fast(created.error().message);
  return harness.shell().run(harness);
}
