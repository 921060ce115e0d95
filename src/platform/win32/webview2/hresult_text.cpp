#include "platform/win32/webview2/hresult_text.h"

#include <objbase.h>

#include <cstdio>
#include <cwchar>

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

std::string system_description(HRESULT hr) {
  std::string description;
  LPWSTR buffer = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  if (n != 0 && buffer != nullptr) {
    utf16_to_utf8(buffer, description);
    while (!description.empty() && (description.back() == '\n' || description.back() == '\r' ||
                                    description.back() == ' ' || description.back() == '.'))
      description.pop_back();
  }
  if (buffer)
    LocalFree(buffer);
  return description;
}

}  // namespace

std::string webview2_error_text(HRESULT hr) {
  std::string description;
  for (const KnownCode& known : kKnownCodes)
    if (known.code == hr)
      description = known.text;
  if (description.empty())
    description = system_description(hr);
  char code[32];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  if (description.empty())
    return std::string("WebView2 error: unknown error ") + code;
  return "WebView2 error: " + description + " (" + code + ")";
}

bool utf16_to_utf8(const wchar_t* text, std::string& out) {
  out.clear();
  if (text == nullptr || *text == L'\0')
    return true;
  int length = static_cast<int>(std::wcslen(text));
  int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0, nullptr,
                              nullptr);
  if (n <= 0)
    return false;
  out.resize(static_cast<size_t>(n));
  return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, out.data(), n, nullptr,
                             nullptr) == n;
}

std::string utf16_to_utf8_lossy(const wchar_t* text) {
  std::string out;
  if (text == nullptr || *text == L'\0')
    return out;
  int length = static_cast<int>(std::wcslen(text));
  int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (n <= 0)
    return out;
  out.resize(static_cast<size_t>(n));
  WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring utf8_to_utf16(const std::string& text) {
  if (text.empty())
    return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0)
    return {};
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

bool take_string(HRESULT hr, LPWSTR raw, std::string& out) {
  bool ok = SUCCEEDED(hr) && utf16_to_utf8(raw, out);
  if (raw)
    CoTaskMemFree(raw);
  return ok;
}

}  // namespace zorvik::webview2
