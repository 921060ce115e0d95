#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace zorvik {

// UTF-8 and UTF-16 conversions for the Windows API.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's description of an error code, with the code.
std::string system_error_text(DWORD code);

// A function of a system DLL looked up by name; null when the system lacks it.
template <class Function>
Function find_system_function(const wchar_t* dll, const char* name) {
  HMODULE module = GetModuleHandleW(dll);
  if (!module)
    module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module)
    return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace zorvik
