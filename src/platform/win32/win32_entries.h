#pragma once

#include <windows.h>
// After windows.h, which it builds on.
#include <commctrl.h>

#include "common/system/exception_guard.h"

// Every window procedure and callback the system calls in the Windows backend is registered here,
// and each runs guarded (common/system/exception_guard.h): an exception escaping it ends through
// fail-fast at the place that registered it, never in the system's frames. COM methods we
// implement run guarded through platform/win32/webview2/com_object.h.
//
//   WNDCLASSEXW wc{...};
//   register_window_class<window_procedure>(wc);
//   subclass_window<parent_procedure>(parent, kSubclassId, reinterpret_cast<DWORD_PTR>(core));

namespace zorvik {

// A class of this module's own windows with an arrow cursor; the procedure comes with
// register_window_class.
inline WNDCLASSEXW module_window_class(const wchar_t* name) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.lpszClassName = name;
  return window_class;
}

// RegisterClassExW with `Procedure` as the class's window procedure. False when it failed for
// another reason than the class being registered already.
template <auto Procedure>
bool register_window_class(WNDCLASSEXW window_class,
                           SourcePosition where = SourcePosition::current()) {
  window_class.lpfnWndProc = guarded_entry<Procedure>(where);
  return RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

template <auto Procedure>
bool subclass_window(HWND window, UINT_PTR id, DWORD_PTR data,
                     SourcePosition where = SourcePosition::current()) {
  return SetWindowSubclass(window, guarded_entry<Procedure>(where), id, data) != FALSE;
}

template <auto Procedure>
void remove_subclass(HWND window, UINT_PTR id) {
  RemoveWindowSubclass(window, &GuardedEntry<Procedure>::call, id);
}

template <auto Callback>
void enum_child_windows(HWND parent, LPARAM data,
                        SourcePosition where = SourcePosition::current()) {
  EnumChildWindows(parent, guarded_entry<Callback>(where), data);
}

template <auto Callback>
void enum_top_level_windows(LPARAM data, SourcePosition where = SourcePosition::current()) {
  EnumWindows(guarded_entry<Callback>(where), data);
}

}  // namespace zorvik
