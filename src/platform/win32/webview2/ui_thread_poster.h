#pragma once

#include <windows.h>

#include <functional>
#include <memory>

namespace zorvik::webview2 {

// Where work from other threads is sent to run on the UI thread: a message-only window.
// The target is a plain value (window and thread) that any thread may copy and use.
struct UiThreadTarget {
  HWND window = nullptr;
  DWORD thread_id = 0;

  bool on_ui_thread() const { return GetCurrentThreadId() == thread_id; }
  // Runs `task` now when called on the UI thread, otherwise queues it there. When the
  // target is gone the task is dropped without being destroyed: whatever COM references it
  // holds belong to the UI thread and must not be released here. A task that cannot be queued
  // (the target gone, the thread's queue full) is dropped the same way and one line says so on
  // standard error.
  void run(std::function<void()> task) const;
};

// Owns the message-only window; created and destroyed on the UI thread. Tasks still queued at
// destruction are destroyed without running.
class UiThreadPoster {
 public:
  static std::unique_ptr<UiThreadPoster> create();
  ~UiThreadPoster();
  UiThreadPoster(const UiThreadPoster&) = delete;
  UiThreadPoster& operator=(const UiThreadPoster&) = delete;

  UiThreadTarget target() const { return target_; }

 private:
  UiThreadPoster() = default;
  UiThreadTarget target_;
};

}  // namespace zorvik::webview2
