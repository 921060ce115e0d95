/* Reads, from outside, what Windows knows of the program's window: class, title, client
   rectangle on screen, the work area and the size it keeps when asked to shrink. Prints one
   "key=value" per line. */
#include <stdio.h>
#include <windows.h>

int main(void) {
  HWND window = FindWindowW(L"Orvane Window", L"Zorvik");
  if (!window) {
    printf("found=0\n");
    return 1;
  }
  wchar_t class_name[64], title[64];
  GetClassNameW(window, class_name, 64);
  GetWindowTextW(window, title, 64);
  RECT client;
  GetClientRect(window, &client);
  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  MONITORINFO monitor = {.cbSize = sizeof monitor};
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
  RECT outer;
  GetWindowRect(window, &outer);
  printf("found=1\nclass=%ls\ntitle=%ls\n", class_name, title);
  printf("client=%ld,%ld,%ld,%ld\n", origin.x, origin.y, client.right, client.bottom);
  printf("outer=%ld,%ld,%ld,%ld\n", outer.left, outer.top, outer.right - outer.left,
         outer.bottom - outer.top);
  printf("work=%ld,%ld,%ld,%ld\n", monitor.rcWork.left, monitor.rcWork.top, monitor.rcWork.right,
         monitor.rcWork.bottom);
  /* Shrinking below the limit keeps the minimum size. */
  SetWindowPos(window, NULL, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  GetClientRect(window, &client);
  printf("shrunk=%ld,%ld\n", client.right, client.bottom);
  return 0;
}
