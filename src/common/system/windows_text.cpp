/*
 * Text is converted between UTF-8 and UTF-16 for the Windows API, and system error codes are
 * turned into text. Each conversion measures its output with one call and fills it with a second.
 * system_message fetches a code's message, which the two public error texts narrow, then either
 * trim or follow with the code.
 */
#include "common/system/windows_text.h"

namespace zorvik {
namespace {

// The system's message for `code`, its line break and trailing spaces cut.
std::wstring system_message(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text;
  if (buffer) {
    // FormatMessageW allocated the buffer itself, so the text is copied out and the buffer given
    // back with LocalFree. `length` excludes the terminator.
    text.assign(buffer, length);
    LocalFree(buffer);
  }
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
    text.pop_back();
  return text;
}

}  // namespace

std::wstring widen(std::string_view utf8) {
  if (utf8.empty())
    return {};
  int length =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  // A conversion the system refuses gives empty text, the same as empty input.
  if (length <= 0)
    return {};
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), length);
  return out;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty())
    return {};
  int length = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                   nullptr, 0, nullptr, nullptr);
  if (length <= 0)
    return {};
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), length,
                      nullptr, nullptr);
  return out;
}

std::optional<std::string> narrow_exactly(std::wstring_view utf16) {
  // Empty input is a success here rather than nothing, unlike a failed conversion.
  if (utf16.empty())
    return std::string();
  int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(),
                                   static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
  if (length <= 0)
    return std::nullopt;
  std::string out(static_cast<std::size_t>(length), '\0');
  // With WC_ERR_INVALID_CHARS, a lone surrogate makes the call fail instead of writing U+FFFD, and
  // a short count is also treated as failure.
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(),
                          static_cast<int>(utf16.size()), out.data(), length, nullptr,
                          nullptr) != length)
    return std::nullopt;
  return out;
}

std::string system_description(DWORD code) {
  std::string text = narrow(system_message(code));
  while (!text.empty() && text.back() == '.')
    text.pop_back();
  return text;
}

std::string system_error_text(DWORD code) {
  // A code without a message still yields the code, as " (os error N)", while system_description
  // gives empty text for it.
  return narrow(system_message(code)) + " (os error " + std::to_string(code) + ")";
}

}  // namespace zorvik
