#pragma once

#include <windows.h>

#include <functional>
#include <memory>

// Tells the UI thread when the system resumes from sleep: WM_POWERBROADCAST with
// PBT_APMRESUMEAUTOMATIC, which Windows sends to every top-level window after any resume. A
// message-only window (the loop's, the UI-thread poster's) gets no broadcast, so the watch keeps a
// hidden top-level window of its own, with no title, that is never shown.
//
//   auto watch = ResumeWatch::start([&] { loads.system_resumed(); });
//
// Created and destroyed on the UI thread; `on_resume` runs there, never after destruction.

namespace zorvik {

class ResumeWatch {
 public:
  // Null when the window cannot be made.
  static std::unique_ptr<ResumeWatch> start(std::function<void()> on_resume);
  ~ResumeWatch();
  ResumeWatch(const ResumeWatch&) = delete;
  ResumeWatch& operator=(const ResumeWatch&) = delete;

 private:
  ResumeWatch() = default;
  static LRESULT procedure(HWND window, UINT message, WPARAM wp, LPARAM lp);

  HWND window_ = nullptr;
  std::function<void()> on_resume_;
};

}  // namespace zorvik
