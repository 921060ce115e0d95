#pragma once

#ifdef _WIN32

#include <windows.h>

#include <string>
#include <string_view>

namespace zorvik {

// UTF-8 and UTF-16 conversions for the Windows API.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's description of an error code, with the code: "Access is denied. (os error 5)".
std::string system_error_text(DWORD code);

}  // namespace zorvik

#endif
