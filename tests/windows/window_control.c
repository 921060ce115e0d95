/* Acts on the program's window from outside, as the user and the system do, and reads back what
   Windows knows of it:
     window_control state                  one "key=value" per line: rect, style, placement, ...
     window_control minimise | maximise | restore
     window_control settings-changed AREA  WM_SETTINGCHANGE to every top-level window, AREA in
                                           lParam, as Windows sends it when a setting changes
   Exit status 1 when there is no window to act on. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

static HWND program_window(void) {
  return FindWindowW(L"Orvane Window", L"Zorvik");
}

static void print_rect(const char* name, RECT r) {
  printf("%s=%ld,%ld,%ld,%ld\n", name, r.left, r.top, r.right, r.bottom);
}

static int state(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  WINDOWPLACEMENT placement = {.length = sizeof placement};
  GetWindowPlacement(window, &placement);
  MONITORINFO monitor = {.cbSize = sizeof monitor};
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
  print_rect("rect", rect);
  print_rect("normal", placement.rcNormalPosition);
  print_rect("monitor", monitor.rcMonitor);
  print_rect("work", monitor.rcWork);
  printf("show=%u\n", placement.showCmd);
  printf("style=0x%08lX\n", (unsigned long)GetWindowLongW(window, GWL_STYLE));
  printf("ex-style=0x%08lX\n", (unsigned long)GetWindowLongW(window, GWL_EXSTYLE));
  printf("maximised=%d\nminimised=%d\n", IsZoomed(window) ? 1 : 0, IsIconic(window) ? 1 : 0);
  printf("foreground=%d\n", GetForegroundWindow() == window ? 1 : 0);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "settings-changed") == 0) {
    wchar_t area[128];
    MultiByteToWideChar(CP_UTF8, 0, argv[2], -1, area, 128);
    DWORD_PTR result = 0;
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, (LPARAM)area, SMTO_ABORTIFHUNG, 10000,
                        &result);
    return 0;
  }
  HWND window = program_window();
  if (argc != 2 || !window) {
    printf("found=0\n");
    return 1;
  }
  if (strcmp(argv[1], "state") == 0)
    return state(window);
  const int show = strcmp(argv[1], "minimise") == 0   ? SW_MINIMIZE
                   : strcmp(argv[1], "maximise") == 0 ? SW_MAXIMIZE
                   : strcmp(argv[1], "restore") == 0  ? SW_RESTORE
                                                      : -1;
  if (show < 0)
    return 2;
  ShowWindow(window, show);
  return 0;
}
