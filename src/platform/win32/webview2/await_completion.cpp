/*
 * Runs await_completion's nested loop and tells whether it ended on the done flag, on a vanished
 * host or a quit, or on a failed GetMessageW.
 */
#include "platform/win32/webview2/await_completion.h"

namespace zorvik::webview2 {

Wait pump_until(const bool& done, const HWND& host) {
  MSG msg;
  while (!done && host) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      // Puts the quit back with its exit code, so the outer loop still ends.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return Wait::Interrupted;
    }
    if (got == -1)
      return Wait::Failed;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return host ? Wait::Done : Wait::Interrupted;
}

}  // namespace zorvik::webview2
