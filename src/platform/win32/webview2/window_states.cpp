// The window's states the web view takes part in: an element the page shows full screen, which
// only the window can give the whole monitor; a minimised window, in which the web view is quiet
// (window/quiet_while_minimised.h); and a page's notification while the window is in the
// background.
#include <algorithm>

#include "platform/win32/webview2/handler_types.h"
#include "platform/win32/webview2/host_core.h"
#include "platform/win32/webview2/hresult_text.h"

namespace zorvik::webview2 {

Expected<void> WebView2Host::Core::watch_window_states() {
  std::weak_ptr<Core> weak = weak_from_this();
  EventRegistrationToken token{};
  // The runtime only fills the web view's bounds with the element; the window does the rest.
  auto full_screen = FullScreenChanged::make([weak](ICoreWebView2*, IUnknown*) {
    if (auto alive = weak.lock())
      alive->full_screen_changed();
    return S_OK;
  });
  HRESULT hr = webview->add_ContainsFullScreenElementChanged(full_screen.get(), &token);
  if (FAILED(hr))
    return make_error(webview2_error_text(hr));

  // Runtimes before SDK 1.0.2739 do not tell the host of notifications.
  ComRef<ICoreWebView2_24> webview24;
  hr = webview.query(IID_ICoreWebView2_24, webview24);
  if (FAILED(hr) || !webview24)
    return {};
  // Never marked handled: the runtime then shows the notification in its own UI and tells the
  // page of clicks, which a handled one would leave to a UI this program does not have.
  auto notification = NotificationReceived::make(
      [weak](ICoreWebView2*, ICoreWebView2NotificationReceivedEventArgs*) {
        if (auto alive = weak.lock())
          alive->notification_received();
        return S_OK;
      });
  if (FAILED(hr = webview24->add_NotificationReceived(notification.get(), &token)))
    return make_error(webview2_error_text(hr));
  return {};
}

void WebView2Host::Core::full_screen_changed() {
  BOOL contains = FALSE;
  if (!webview || FAILED(webview->get_ContainsFullScreenElement(&contains)))
    return;
  if ((contains != FALSE) == page_full_screen)
    return;
  page_full_screen = contains != FALSE;
  if (launch.on_page_full_screen)
    launch.on_page_full_screen(page_full_screen);
}

// A web view that goes (closed by its page, or its browser process failed) raises no event for
// the element it showed full screen, and the window would stay without its frame.
void WebView2Host::Core::leave_page_full_screen() {
  if (!page_full_screen)
    return;
  page_full_screen = false;
  if (launch.on_page_full_screen)
    launch.on_page_full_screen(false);
}

// The taskbar button flashes until the window comes to the foreground; a window in front needs
// no telling.
void WebView2Host::Core::notification_received() {
  HWND window = host ? GetAncestor(host, GA_ROOT) : nullptr;
  if (!window || GetForegroundWindow() == window)
    return;
  FLASHWINFO flash{};
  flash.cbSize = sizeof flash;
  flash.hwnd = window;
  flash.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
  FlashWindowEx(&flash);
}

void WebView2Host::Core::parent_resized(WPARAM kind) {
  if (!quiet)
    return;
  if (kind == SIZE_MINIMIZED)
    quiet->minimised(QuietWhileMinimised::Clock::now());
  else if (kind == SIZE_RESTORED || kind == SIZE_MAXIMIZED)
    quiet->restored();
}

void WebView2Host::Core::set_visible(bool visible) {
  if (!controller)
    return;
  if (HRESULT hr = controller->put_IsVisible(visible ? TRUE : FALSE); FAILED(hr))
    report("the web view's visibility could not be set: " + webview2_error_text(hr));
}

// Runtimes before SDK 1.0.1823 have no memory target: they keep their memory.
void WebView2Host::Core::set_low_memory(bool low) {
  ComRef<ICoreWebView2_19> webview19;
  if (FAILED(webview.query(IID_ICoreWebView2_19, webview19)) || !webview19)
    return;
  HRESULT hr =
      webview19->put_MemoryUsageTargetLevel(low ? kMemoryUsageTargetLow : kMemoryUsageTargetNormal);
  if (FAILED(hr))
    report("the web view's memory target could not be set: " + webview2_error_text(hr));
}

void WebView2Host::Core::schedule_check(std::chrono::milliseconds delay) {
  if (host)
    SetTimer(host, kQuietTimer,
             static_cast<UINT>(std::max<long long>(USER_TIMER_MINIMUM, delay.count())), nullptr);
}

void WebView2Host::Core::cancel_check() {
  if (host)
    KillTimer(host, kQuietTimer);
}

}  // namespace zorvik::webview2
