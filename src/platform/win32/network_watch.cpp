/*
 * Watches the network on system threads and reports changes on the UI thread. start builds a
 * Shared block holding the UI target, the callback and a weak pointer to itself. It passes the
 * block's raw address to the first iphlpapi registration that succeeds: the connectivity hint,
 * otherwise IP interface changes. Each system callback calls report, which posts work that runs
 * on_change only while the block lives and the callback is set. The destructor cancels the
 * registration and then clears the callback.
 */
#include "platform/win32/network_watch.h"

#include "platform/win32/win32_entries.h"
#include "platform/win32/win32_text.h"

namespace zorvik {
namespace {

// NL_NETWORK_CONNECTIVITY_HINT, passed by value to the hint's callback.
struct ConnectivityHint {
  // Field order and types must match the system structure, since the callback receives it by
  // value; any mismatch shifts every later field.
  INT32 level;  // NL_NETWORK_CONNECTIVITY_LEVEL_HINT
  INT32 cost;
  BOOLEAN approaching_data_limit;
  BOOLEAN over_data_limit;
  BOOLEAN roaming;
};
constexpr INT32 kInternetAccess = 3;
constexpr INT32 kConstrainedInternetAccess = 4;
constexpr USHORT kAnyAddressFamily = 0;  // AF_UNSPEC

using HintCallback = void(WINAPI*)(void* context, ConnectivityHint hint);
using NotifyHintFn = DWORD(WINAPI*)(HintCallback, void*, BOOLEAN, HANDLE*);
using InterfaceCallback = void(WINAPI*)(void* context, void* row, INT32 type);
using NotifyInterfaceFn = DWORD(WINAPI*)(USHORT, InterfaceCallback, void*, BOOLEAN, HANDLE*);
using CancelFn = DWORD(WINAPI*)(HANDLE);

}  // namespace

// What the system's threads reach: the UI thread's target, and the callback while it is wanted.
struct NetworkWatch::Shared {
  webview2::UiThreadTarget ui;
  std::function<void(bool)> on_change;

  void report(bool available) {
    ui.run([weak = std::weak_ptr<Shared>(self), available] {
      if (auto alive = weak.lock(); alive && alive->on_change)
        alive->on_change(available);
    });
  }
  std::weak_ptr<Shared> self;
};

namespace {

void on_hint(void* context, ConnectivityHint hint) {
  // Only the internet and constrained-internet levels, 3 and 4, count as available; every other
  // level reports false.
  const bool available = hint.level == kInternetAccess || hint.level == kConstrainedInternetAccess;
  static_cast<NetworkWatch::Shared*>(context)->report(available);
}

void on_interface_change(void* context, void*, INT32) {
  // An interface change says nothing about connectivity, so it is always reported as possibly
  // back.
  static_cast<NetworkWatch::Shared*>(context)->report(true);
}

}  // namespace

std::unique_ptr<NetworkWatch> NetworkWatch::start(webview2::UiThreadTarget ui,
                                                  std::function<void(bool available)> on_change) {
  std::unique_ptr<NetworkWatch> watch(new NetworkWatch());
  watch->shared_ = std::make_shared<Shared>();
  watch->shared_->ui = ui;
  watch->shared_->on_change = std::move(on_change);
  // report needs this weak pointer, so it is set before the address is handed to any registration.
  watch->shared_->self = watch->shared_;
  void* context = watch->shared_.get();
  if (auto notify = find_system_function<NotifyHintFn>(L"iphlpapi.dll",
                                                       "NotifyNetworkConnectivityHintChange")) {
    if (notify(guarded_entry<on_hint>(), context, FALSE, &watch->notification_) == NO_ERROR)
      return watch;
  }
  if (auto notify =
          find_system_function<NotifyInterfaceFn>(L"iphlpapi.dll", "NotifyIpInterfaceChange")) {
    if (notify(kAnyAddressFamily, guarded_entry<on_interface_change>(), context, FALSE,
               &watch->notification_) == NO_ERROR)
      return watch;
  }
  return nullptr;
}

NetworkWatch::~NetworkWatch() {
  // Returns once no callback runs any more; a report already posted finds no one.
  if (auto cancel = find_system_function<CancelFn>(L"iphlpapi.dll", "CancelMibChangeNotify2"))
    if (notification_)
      cancel(notification_);
  shared_->on_change = nullptr;
}

}  // namespace zorvik
