/* Plays the system's resume from sleep to every top-level window of the wine session, as Windows
 * does after any resume (WM_POWERBROADCAST with PBT_APMRESUMEAUTOMATIC), and returns once every
 * window has answered: what a program does about it is done by then. Prints "resumed". */
#include <stdio.h>
#include <windows.h>

int main(void) {
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(HWND_BROADCAST, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0,
                           SMTO_ABORTIFHUNG, 10000, &answer)) {
    printf("not delivered: %lu\n", GetLastError());
    return 1;
  }
  printf("resumed\n");
  return 0;
}
