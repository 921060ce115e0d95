#include "platform/win32/webview2/ui_thread_poster.h"

#include "common/system/exception_guard.h"

namespace zorvik::webview2 {
namespace {

constexpr wchar_t kPosterClass[] = L"Orvane WebView2 Tasks";

UINT task_message() {
  static const UINT message = RegisterWindowMessageW(L"Orvane WebView2 Task");
  return message;
}

LRESULT CALLBACK poster_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == task_message() && msg != 0) {
    std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lp));
    if (task && *task)
      run_guarded(*task);  // nothing may unwind into the system's frames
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
  if (window != nullptr)
    PostMessageW(window, task_message(), 0, reinterpret_cast<LPARAM>(boxed.get()));
  // Queued, or deliberately leaked when the target is gone: never released off the UI thread.
  (void)boxed.release();
}

std::unique_ptr<UiThreadPoster> UiThreadPoster::create() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = poster_proc;
  wc.hInstance = instance;
  wc.lpszClassName = kPosterClass;
  RegisterClassExW(&wc);  // fails harmlessly when already registered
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
  while (PeekMessageW(&msg, target_.window, task_message(), task_message(), PM_REMOVE))
    delete reinterpret_cast<std::function<void()>*>(msg.lParam);
  DestroyWindow(target_.window);
}

}  // namespace zorvik::webview2
