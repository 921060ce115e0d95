#include "platform/win32/webview2/ui_thread_poster.h"

#include <string>

#include "common/log/log.h"
#include "platform/win32/win32_entries.h"

namespace zorvik::webview2 {
namespace {

constexpr wchar_t kPosterClass[] = L"Orvane WebView2 Tasks";

UINT task_message() {
  static const UINT message = RegisterWindowMessageW(L"Orvane WebView2 Task");
  return message;
}

LRESULT poster_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == task_message() && msg != 0) {
    std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lp));
    if (task && *task)
      (*task)();
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

void UiThreadTarget::run(std::function<void()> task) const {
  if (on_ui_thread()) {
    task();
    return;
  }
  auto boxed = std::make_unique<std::function<void()>>(std::move(task));
  DWORD error = ERROR_INVALID_WINDOW_HANDLE;
  if (window != nullptr &&
      PostMessageW(window, task_message(), 0, reinterpret_cast<LPARAM>(boxed.get())) != FALSE)
    error = ERROR_SUCCESS;
  else if (window != nullptr)
    error = GetLastError();
  // Queued, or deliberately leaked when it cannot be: never released off the UI thread.
  (void)boxed.release();
  // A full queue (ERROR_NOT_ENOUGH_QUOTA) or a closed one loses an answer or a reply script;
  // say so, since the page will wait for it in vain.
  if (error != ERROR_SUCCESS)
    program_log().say("a task for the UI thread was dropped: it could not be posted (error " +
                      std::to_string(error) + ")");
}

std::unique_ptr<UiThreadPoster> UiThreadPoster::create() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.hInstance = instance;
  wc.lpszClassName = kPosterClass;
  register_window_class<poster_proc>(wc);
  HWND window = CreateWindowExW(0, kPosterClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                instance, nullptr);
  if (window == nullptr || task_message() == 0)
    return nullptr;
  std::unique_ptr<UiThreadPoster> poster(new UiThreadPoster());
  poster->target_ = {window, GetCurrentThreadId()};
  return poster;
}

UiThreadPoster::~UiThreadPoster() {
  MSG msg;
  while (PeekMessageW(&msg, target_.window, task_message(), task_message(), PM_REMOVE)) {
    // Wine hands over a pending quit whatever the filter; it belongs to the event loop.
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    delete reinterpret_cast<std::function<void()>*>(msg.lParam);
  }
  DestroyWindow(target_.window);
}

}  // namespace zorvik::webview2
