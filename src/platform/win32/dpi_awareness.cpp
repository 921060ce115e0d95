/*
 * Declares the process DPI-aware and reads the DPI of a monitor or a window through system
 * functions looked up at run time. Each lookup is tried from the newest function to the oldest,
 * and the last step falls back to the screen's DPI. declare_dpi_awareness runs its declaration
 * once per process, whoever calls it.
 */
#include "dpi_awareness.h"

#include <windows.h>

#include <mutex>

#include "win32_text.h"

namespace zorvik {
namespace {

using SetProcessDpiAwarenessContextFn = BOOL(WINAPI*)(HANDLE);
using SetProcessDpiAwarenessFn = HRESULT(WINAPI*)(int);
using SetProcessDpiAwareFn = BOOL(WINAPI*)();
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);

// DPI_AWARENESS_CONTEXT values and PROCESS_PER_MONITOR_DPI_AWARE; not all in mingw's headers.
const HANDLE kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4));
// Fixed handle values of the Windows API, cast from integers because they are not pointers to
// anything.
const HANDLE kPerMonitorAware = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-3));
constexpr int kProcessPerMonitorDpiAware = 2;
constexpr int kEffectiveDpi = 0;

// The first function the system has decides the path: a successful SetProcessDpiAwarenessContext
// call ends the search, and SetProcessDpiAware is reached only when neither newer function exists.
void declare_once() {
  // Each step only when the system has the function; a refused version 2 falls back to 1.
  if (auto set_context = find_system_function<SetProcessDpiAwarenessContextFn>(
          L"user32.dll", "SetProcessDpiAwarenessContext")) {
    if (!set_context(kPerMonitorAwareV2))
      set_context(kPerMonitorAware);
    return;
  }
  if (auto set_awareness =
          find_system_function<SetProcessDpiAwarenessFn>(L"shcore.dll", "SetProcessDpiAwareness")) {
    set_awareness(kProcessPerMonitorDpiAware);
    return;
  }
  if (auto set_aware =
          find_system_function<SetProcessDpiAwareFn>(L"user32.dll", "SetProcessDPIAware"))
    set_aware();
}

unsigned system_dpi() {
  HDC screen = GetDC(nullptr);
  // With no screen device context, 96 is used, which is the baseline DPI of Windows.
  int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
  if (screen)
    ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<unsigned>(dpi) : 96;
}

}  // namespace

void declare_dpi_awareness() {
  static std::once_flag once;  // awareness is a property of the process, declared once
  std::call_once(once, declare_once);
}

unsigned monitor_dpi(void* monitor) {
  if (auto get_dpi = find_system_function<GetDpiForMonitorFn>(L"shcore.dll", "GetDpiForMonitor")) {
    UINT x = 0, y = 0;
    // A failed call or a zero reading falls through to the system DPI.
    if (SUCCEEDED(get_dpi(static_cast<HMONITOR>(monitor), kEffectiveDpi, &x, &y)) && x > 0)
      return x;
  }
  return system_dpi();
}

unsigned window_dpi(void* window) {
  if (auto get_dpi = find_system_function<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow")) {
    UINT dpi = get_dpi(static_cast<HWND>(window));
    if (dpi > 0)
      return dpi;
  }
  // The fallbacks form a chain: without GetDpiForWindow, the DPI of the nearest monitor is used;
  // without GetDpiForMonitor, the screen's DPI; and 96 when that reading fails.
  return monitor_dpi(MonitorFromWindow(static_cast<HWND>(window), MONITOR_DEFAULTTONEAREST));
}

}  // namespace zorvik
