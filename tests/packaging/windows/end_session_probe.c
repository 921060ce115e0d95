// Sends the end-of-session messages that the Restart Manager sends to free a program's files
// (ENDSESSION_CLOSEAPP) to every visible top-level window of the program's class, and prints
// each answer.
#include <stdio.h>
#include <windows.h>

static BOOL CALLBACK each_window(HWND window, LPARAM unused) {
  (void)unused;
  wchar_t class_name[64] = L"";
  GetClassNameW(window, class_name, 64);
  if (lstrcmpW(class_name, L"Orvane Window") != 0 || !IsWindowVisible(window))
    return TRUE;
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP, SMTO_ABORTIFHUNG, 5000,
                      &answer);
  printf("query-end-session=%lu\n", (unsigned long)answer);
  if (answer) {
    SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP, SMTO_ABORTIFHUNG, 5000,
                        NULL);
    printf("end-session-sent\n");
  }
  fflush(stdout);
  return TRUE;
}

int main(void) {
  EnumWindows(each_window, 0);
  return 0;
}
