// Engine processes that fail: what Microsoft's guidance asks of a host, at a pace that a process
// which keeps failing cannot turn into a tight loop.
#include <algorithm>
#include <string>
#include <utility>

#include "platform/win32/webview2/host_core.h"
#include "platform/win32/webview2/hresult_text.h"

namespace zorvik::webview2 {
namespace {

// COREWEBVIEW2_PROCESS_FAILED_KIND, as the log says it.
std::string process_name(ProcessFailedKind kind) {
  switch (kind) {
    case 0:
      return "the browser process";
    case 1:
      return "the page's renderer";
    case 2:
      return "the page's renderer";
    case 3:
      return "a frame's renderer";
    case 4:
      return "a utility process";
    case 5:
      return "the sandbox helper process";
    case 6:
      return "the GPU process";
    case 7:
      return "a plug-in process";
    case 8:
      return "a plug-in broker process";
    case 9:
      return "an unknown process";
  }
  return "a process of kind " + std::to_string(kind);
}

// COREWEBVIEW2_PROCESS_FAILED_REASON; 7 to 9 come with newer runtimes.
std::string reason_name(ProcessFailedReason reason) {
  switch (reason) {
    case 0:
      return "unexpected";
    case 1:
      return "unresponsive";
    case 2:
      return "terminated";
    case 3:
      return "crashed";
    case 4:
      return "launch failed";
    case 5:
      return "out of memory";
    case 6:
      return "profile deleted";
    case 7:
      return "normal exit";
    case 8:
      return "abnormal exit";
    case 9:
      return "code integrity failure";
  }
  return "reason " + std::to_string(reason);
}

// "(reason: crashed, exit code -1073741819, Audio Service)", or "(reason unknown)" from a
// runtime that tells none.
std::string failure_details(const ProcessFailure& failure) {
  if (!failure.reason)
    return "(reason unknown)";
  std::string text = "(reason: " + reason_name(*failure.reason);
  if (failure.exit_code && failure.kind != kRenderProcessUnresponsive)
    text += ", exit code " + std::to_string(*failure.exit_code);
  if (!failure.description.empty())
    text += ", " + failure.description;
  return text + ")";
}

}  // namespace

// After a browser process failure every web view of its environment is gone and must be made
// again; after a renderer failure the page is gone and a reload brings it back; the other kinds
// need nothing of the host, but each is said, for whoever reads the log. Recovery never runs
// inside the runtime's own event.
void WebView2Host::Core::process_failed(const ProcessFailure& failure) {
  const std::string details = failure_details(failure);
  if (failure.kind == kRenderProcessUnresponsive) {
    // Raised again every few seconds until the page answers: said once.
    if (details != last_unresponsive)
      report(process_name(failure.kind) + " does not respond " + details);
    last_unresponsive = details;
    return;
  }
  last_unresponsive.clear();
  if (failure.kind != kBrowserProcessExited && failure.kind != kRenderProcessExited) {
    report(process_name(failure.kind) + " ended; nothing to recover " + details);
    return;
  }
  pending.answer_all_unavailable();
  leave_page_full_screen();  // the page that showed an element is gone
  report(failure.kind == kBrowserProcessExited
             ? "the browser process failed; the web view is made again " + details
             : "the page's renderer failed; the page is reloaded " + details);
  schedule(failure.kind == kBrowserProcessExited ? Recovery::Recreate : Recovery::Reload);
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
