// A stand-in for an installed zorvik.exe that will not close: a window of the program's class,
// titled as the program's, that ignores the close message. The installer tests install it as an
// older version and check that nothing reports success while it runs.
#include <windows.h>

static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CLOSE)
    return 0;
  return DefWindowProcW(window, message, wparam, lparam);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR command, int show) {
  (void)previous;
  (void)command;
  WNDCLASSEXW window_class = {0};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = L"Orvane Window";
  RegisterClassExW(&window_class);
  HWND window = CreateWindowExW(0, L"Orvane Window", L"Zorvik", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                                NULL, NULL, instance, NULL);
  ShowWindow(window, show);
  MSG message;
  while (GetMessageW(&message, NULL, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
