#pragma once

#include <windows.h>

#include <string>

// What a Windows program under wine needs to start a Linux program: wine's path conversions and
// the command line a Windows process hands it.
namespace standin {

inline FARPROC wine_function(const char* name) {
  return GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name);
}

// The Linux path of a Windows path; empty when there is none (or not under wine).
inline std::string unix_path(const std::wstring& path) {
  using Fn = char*(CDECL*)(LPCWSTR);
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(wine_function("wine_get_unix_file_name")));
  char* name = fn ? fn(path.c_str()) : nullptr;
  if (name == nullptr)
    return {};
  std::string out = name;
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

inline std::wstring dos_path(const std::string& path) {
  using Fn = WCHAR*(CDECL*)(const char*);
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(wine_function("wine_get_dos_file_name")));
  WCHAR* name = fn ? fn(path.c_str()) : nullptr;
  if (name == nullptr)
    return {};
  std::wstring out = name;
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

// One argument as a Windows command line carries it (what CommandLineToArgvW undoes).
inline std::wstring quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
    return argument;
  std::wstring out = L"\"";
  for (auto it = argument.begin();; ++it) {
    std::size_t backslashes = 0;
    while (it != argument.end() && *it == L'\\') {
      ++it;
      ++backslashes;
    }
    if (it == argument.end()) {
      out.append(backslashes * 2, L'\\');
      break;
    }
    if (*it == L'"')
      out.append(backslashes * 2 + 1, L'\\');
    else
      out.append(backslashes, L'\\');
    out += *it;
  }
  return out + L"\"";
}

}  // namespace standin
