#include "platform/win32/webview2/hresult_text.h"

#include <objbase.h>

#include <cstdio>
#include <optional>

#include "common/system/windows_text.h"

namespace zorvik::webview2 {

namespace {

// What a web view's calls and the drop takeover answer that the system may have no text for
// (wine has none for these COM and OLE codes), and the runtime's own meaning of two Win32 codes.
// Everything else is described by the system.
struct KnownCode {
  HRESULT code;
  const char* text;
};
constexpr KnownCode kKnownCodes[] = {
    {E_NOTIMPL, "Not implemented"},
    {E_NOINTERFACE, "No such interface supported"},
    {E_POINTER, "Invalid pointer"},
    {E_ABORT, "Operation aborted"},
    {E_UNEXPECTED, "Catastrophic failure"},
    {CO_E_NOTINITIALIZED, "CoInitialize has not been called"},
    {RPC_E_CHANGED_MODE, "COM is initialized on this thread in another apartment"},
    {DRAGDROP_E_NOTREGISTERED, "The window has no drop target to revoke"},
    {DRAGDROP_E_ALREADYREGISTERED, "The window already has a drop target"},
    {DRAGDROP_E_INVALIDHWND, "Invalid window handle for a drop target"},
    {HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED),
     "The WebView2 runtime in use was uninstalled; a new environment starts the one installed now"},
    {HRESULT_FROM_WIN32(ERROR_INVALID_STATE),
     "A web view with other environment options already uses this data folder"},
};

}  // namespace

std::string webview2_error_text(HRESULT hr) {
  std::string description;
  for (const KnownCode& known : kKnownCodes)
    if (known.code == hr)
      description = known.text;
  if (description.empty())
    description = system_description(static_cast<DWORD>(hr));
  char code[32];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  if (description.empty())
    return std::string("WebView2 error: unknown error ") + code;
  return "WebView2 error: " + description + " (" + code + ")";
}

bool take_string(HRESULT hr, LPWSTR raw, std::string& out) {
  std::optional<std::string> text;
  if (SUCCEEDED(hr))
    text = narrow_exactly(raw ? std::wstring_view(raw) : std::wstring_view());
  const bool ok = text.has_value();
  out = ok ? std::move(*text) : std::string();
  if (raw)
    CoTaskMemFree(raw);
  return ok;
}

}  // namespace zorvik::webview2
