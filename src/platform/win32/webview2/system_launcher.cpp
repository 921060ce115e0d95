#include "platform/win32/webview2/system_launcher.h"

#include <objbase.h>
#include <shellapi.h>

#include "common/log/log.h"
#include "common/system/windows_text.h"
#include "window/page_request_policy.h"

namespace zorvik::webview2 {
namespace {

// The shell may hand the URI to a COM or DDE server, which wants an apartment on this thread and
// the call finished before the thread leaves it.
void shell_open(const std::string& uri) {
  const HRESULT apartment =
      CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const std::wstring wide = widen(uri);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC;
  info.lpVerb = L"open";
  info.lpFile = wide.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info))
    program_log().say(failed_launch_line(uri, system_error_text(GetLastError())));
  if (SUCCEEDED(apartment))
    CoUninitialize();
}

}  // namespace

SystemLauncher::SystemLauncher() : thread_(1, "system launcher") {}

void SystemLauncher::open(std::string uri) {
  thread_.submit([uri = std::move(uri)] { shell_open(uri); });
}

}  // namespace zorvik::webview2
