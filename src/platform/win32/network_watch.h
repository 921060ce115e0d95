#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "platform/win32/webview2/ui_thread_poster.h"

// Tells the UI thread when the system's network may be back: through
// NotifyNetworkConnectivityHintChange where the system has it (Windows 10 2004 and later), a hint
// that names the connectivity, otherwise through NotifyIpInterfaceChange, which only says that
// an interface changed (reported as "may be back").
//
//   auto watch = NetworkWatch::start(poster->target(), [&](bool available) { ... });
//
// Created and destroyed on the UI thread; `on_change` runs there, never after destruction.

namespace zorvik {

class NetworkWatch {
 public:
  // Null when the system offers neither notification.
  static std::unique_ptr<NetworkWatch> start(webview2::UiThreadTarget ui,
                                             std::function<void(bool available)> on_change);
  ~NetworkWatch();
  NetworkWatch(const NetworkWatch&) = delete;
  NetworkWatch& operator=(const NetworkWatch&) = delete;

  struct Shared;

 private:
  NetworkWatch() = default;
  std::shared_ptr<Shared> shared_;
  HANDLE notification_ = nullptr;
};

}  // namespace zorvik
