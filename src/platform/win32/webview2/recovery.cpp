// Engine processes that fail: what Microsoft's guidance asks of a host, at a pace that a process
// which keeps failing cannot turn into a tight loop.
#include <algorithm>
#include <utility>

#include "platform/win32/webview2/host_core.h"
#include "platform/win32/webview2/hresult_text.h"

namespace zorvik::webview2 {

// After a browser process failure every web view of its environment is gone and must be made
// again; after a renderer failure the page is gone and a reload brings it back; the other kinds
// need nothing of the host. Recovery never runs inside the runtime's own event.
void WebView2Host::Core::process_failed(ProcessFailedKind kind) {
  if (kind != kBrowserProcessExited && kind != kRenderProcessExited)
    return;
  pending.answer_all_unavailable();
  leave_page_full_screen();  // the page that showed an element is gone
  report(kind == kBrowserProcessExited ? "the browser process failed; the web view is made again"
                                       : "the page's renderer failed; the page is reloaded");
  schedule(kind == kBrowserProcessExited ? Recovery::Recreate : Recovery::Reload);
}

void WebView2Host::Core::schedule(Recovery wanted) {
  if (recovery != Recovery::None) {  // one is already on its way
    if (wanted == Recovery::Recreate)
      recovery = wanted;
    return;
  }
  if (!host)
    return;
  recovery = wanted;
  auto delay = backoff.next_delay(RecoveryBackoff::Clock::now());
  SetTimer(host, kRecoveryTimer,
           static_cast<UINT>(std::max<long long>(USER_TIMER_MINIMUM, delay.count())), nullptr);
}

void WebView2Host::Core::recover() {
  Recovery what = std::exchange(recovery, Recovery::None);
  if (!host || what == Recovery::None)
    return;
  if (what == Recovery::Reload && webview) {
    HRESULT hr = webview->Reload();
    if (SUCCEEDED(hr))
      return;
    report("the page could not be reloaded: " + webview2_error_text(hr));
  }
  close_runtime();
  auto started = start(false);
  if (started) {
    last_recovery_failure.clear();
    if (*started && quiet)
      quiet->webview_made();
    return;  // made again, or the window went away meanwhile
  }
  // Each try searches for the runtime afresh: one uninstalled (or mid-update) is found again
  // once it is back. Why it failed is said once, not at every try.
  std::string why = started.error().message;
  if (!loader->available_runtime_version())
    why = "no WebView2 runtime is installed now; it is looked for again at each try";
  if (why != last_recovery_failure)
    report("the web view could not be made again: " + why);
  last_recovery_failure = std::move(why);
  close_runtime();
  // Tried again later, as if the new browser had failed at once.
  schedule(Recovery::Recreate);
}

}  // namespace zorvik::webview2
