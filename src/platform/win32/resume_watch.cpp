/*
 * Keeps an invisible top-level window whose procedure turns the system's resume-from-sleep
 * broadcast into a call of a stored callback. start creates the window, then stores the watch's
 * address in its user data. The procedure reads the address back and skips the callback while it
 * is null. The destructor clears the address before destroying the window.
 */
#include "platform/win32/resume_watch.h"

#include "platform/win32/win32_entries.h"

namespace zorvik {
namespace {

constexpr wchar_t kWatchClass[] = L"Orvane Resume Watch";

}  // namespace

LRESULT ResumeWatch::procedure(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_POWERBROADCAST && wp == PBT_APMRESUMEAUTOMATIC) {
    auto* watch = reinterpret_cast<ResumeWatch*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (watch && watch->on_resume_)
      watch->on_resume_();
    return TRUE;
  }
  return DefWindowProcW(window, message, wp, lp);
}

std::unique_ptr<ResumeWatch> ResumeWatch::start(std::function<void()> on_resume) {
  if (!register_window_class<&ResumeWatch::procedure>(module_window_class(kWatchClass)))
    return nullptr;
  std::unique_ptr<ResumeWatch> watch(new ResumeWatch());
  // A pop-up without owner, never shown: top-level, so the broadcast reaches it, and nothing the
  // user or the taskbar ever sees.
  watch->window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kWatchClass, L"", WS_POPUP, 0, 0, 0, 0,
                                   nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!watch->window_)
    return nullptr;
  watch->on_resume_ = std::move(on_resume);
  SetWindowLongPtrW(watch->window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(watch.get()));
  return watch;
}

ResumeWatch::~ResumeWatch() {
  if (window_) {
    // Cleared first, so messages sent while the window is destroyed find no watch.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
}

}  // namespace zorvik
