/*
 * Shows an ownerless error task dialog saying the WebView2 Runtime was not found, with a link to
 * its download address. The text is built separately, so it can be had without showing anything.
 * Hyperlinks are enabled, and the notification callback, entered through guarded_entry, opens a
 * clicked link with the shell. The call blocks until the user closes the dialog.
 */
#include "missing_runtime_dialog.h"

#include <windows.h>
// After windows.h, which they build on.
#include <commctrl.h>
#include <shellapi.h>

#include "win32_entries.h"
#include "win32_text.h"

namespace zorvik {
namespace {

HRESULT on_dialog_notification(HWND, UINT notification, WPARAM, LPARAM detail, LONG_PTR) {
  if (notification == TDN_HYPERLINK_CLICKED)
    ShellExecuteW(nullptr, L"open", reinterpret_cast<LPCWSTR>(detail), nullptr, nullptr,
                  SW_SHOWNORMAL);
  return S_OK;  // the dialog stays open
}

}  // namespace

std::wstring missing_runtime_dialog_text() {
  // The address is written both as the link target and as the visible link text.
  const std::wstring address = widen(ZORVIK_WEBVIEW2_DOWNLOAD_URL);
  return L"Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from "
         L"<A href=\"" +
         address + L"\">" + address +
         L"</A>\n\nYou may have it installed on another user account, but it is not available for "
         L"this one.\n";
}

void show_missing_runtime_dialog() {
  const std::wstring content = missing_runtime_dialog_text();
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = nullptr;
  config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = L"Error";
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = content.c_str();
  config.pfCallback = guarded_entry<on_dialog_notification>();
  // The result is ignored: every way out leads to the same end.
  TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

}  // namespace zorvik
