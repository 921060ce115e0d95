#include "platform/win32/webview2/hresult_text.h"

#include <objbase.h>

#include <cstdio>
#include <cwchar>

namespace zorvik::webview2 {

std::string webview2_error_text(HRESULT hr) {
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
