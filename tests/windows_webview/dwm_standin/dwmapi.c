/* A stand-in for the desktop window manager's dwmapi.dll, for tests under wine, where the
   compositor's calls have no visible effect. It records each call the program makes, one line
   "dwm<TAB>function<TAB>window title<TAB>attribute<TAB>value" appended to the file named by
   ZORVIK_STANDIN_RECORD (as the runtime stand-ins do), and reports success. The tests lay it in
   the prefix's system folder and have wine load it as native (WINEDLLOVERRIDES dwmapi=n). */
#include <stdio.h>
#include <string.h>
#include <windows.h>

static void record(const char* function, HWND window, DWORD attribute, DWORD value) {
  char path[MAX_PATH];
  DWORD length = GetEnvironmentVariableA("ZORVIK_STANDIN_RECORD", path, sizeof path);
  if (length == 0 || length >= sizeof path)
    return;
  char title[128] = "";
  GetWindowTextA(window, title, sizeof title);
  char line[256];
  int size = snprintf(line, sizeof line, "dwm\t%s\t%s\t%lu\t%lu\n", function, title,
                      (unsigned long)attribute, (unsigned long)value);
  if (size <= 0 || size >= (int)sizeof line)
    return;
  /* Appended by the system, so lines of the runtime stand-in in the same file stay whole. */
  HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE)
    return;
  DWORD written = 0;
  WriteFile(file, line, (DWORD)size, &written, NULL);
  CloseHandle(file);
}

__declspec(dllexport) HRESULT WINAPI
    DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
  DWORD number = 0;
  if (value && size == sizeof number)
    memcpy(&number, value, sizeof number);
  record("DwmSetWindowAttribute", window, attribute, number);
  return S_OK;
}

__declspec(dllexport) HRESULT WINAPI DwmEnableBlurBehindWindow(HWND window, const void* blur) {
  (void)blur;
  record("DwmEnableBlurBehindWindow", window, 0, 0);
  return S_OK;
}
