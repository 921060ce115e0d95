#pragma once

#ifdef _WIN32

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

// Text for and from the Windows API, the one place that converts between UTF-8 and UTF-16.
//
//   SetWindowTextW(window, widen(title).c_str());
//   std::string path = narrow(wide_path);            // a lone surrogate becomes U+FFFD
//   if (auto exact = narrow_exactly(wide)) ...       // nothing when the text is not well formed
//   make_error("cannot open: " + system_error_text(GetLastError()));

namespace zorvik {

// UTF-8 to UTF-16; invalid UTF-8 becomes U+FFFD.
std::wstring widen(std::string_view utf8);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string narrow(std::wstring_view utf16);
// UTF-16 to UTF-8, or nothing when the text holds a lone surrogate.
std::optional<std::string> narrow_exactly(std::wstring_view utf16);

// The system's description of a code (a Win32 error or an HRESULT), without the line break and
// full stop it ends with; empty when the system has none.
std::string system_description(DWORD code);

// The system's description of an error code, with the code: "Access is denied. (os error 5)".
std::string system_error_text(DWORD code);

}  // namespace zorvik

#endif
