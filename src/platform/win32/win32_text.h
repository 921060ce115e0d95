#pragma once

#include <windows.h>

#include "common/system/windows_text.h"

namespace zorvik {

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
