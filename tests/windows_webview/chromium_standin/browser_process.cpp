// The Chromium stand-in runtime's browser process, as Windows sees it (msedgewebview2.exe in the
// runtime's version folder, where the runtime keeps its own): a Windows process whose life is the
// Linux browser's. It starts the browser and ends when the browser has exited; ended itself
// (TerminateProcess, a crash), it takes the browser along. When the program that started it
// ends, the browser gets a moment to close by itself, as the runtime closes it once the program
// has let go of it, and is ended after that.
//   msedgewebview2.exe <program's process id> <output log (Linux path)> <browser> <switches>...
// Exit status 0 once the browser has run; 1 when it could not be started.
//
// A Windows program under wine hands a Linux program no standard handles unless it has a console,
// so the browser is watched through a loopback connection instead: the script that runs it calls
// back, presents a token, and ends the browser as soon as that connection ends.
#include <winsock2.h>
#include <ws2tcpip.h>
//
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "wine_unix.h"

namespace {

constexpr char kWatchScript[] = R"(log=$1 port=$2 token=$3; shift 3
exec 2>>"$log"
exec 3<>"/dev/tcp/127.0.0.1/$port" || exit 1
printf '%s\n' "$token" >&3
"$@" </dev/null >>"$log" 2>&1 3>&- & browser=$!
cat <&3 >/dev/null & watch=$!
wait -n
kill $browser $watch 2>/dev/null
wait)";

constexpr DWORD kCallBackTimeoutMs = 30000;
constexpr DWORD kClosingMs = 10000;

std::string token() {
  std::random_device source;
  char text[40];
  std::snprintf(text, sizeof text, "%08x%08x%08x%08x", source(), source(), source(), source());
  return text;
}

std::wstring widen(const char* text) {
  int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), L'\0');
  if (n > 1)
    MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), n);
  return out;
}

bool readable(SOCKET s, long seconds) {
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(s, &ready);
  timeval wait{seconds, 0};
  return select(0, &ready, nullptr, nullptr, &wait) > 0;
}

// The script's call, once it has presented `expected`; anyone else is turned away.
SOCKET accept_call(SOCKET listener, const std::string& expected) {
  const DWORD begin = GetTickCount();
  while (GetTickCount() - begin < kCallBackTimeoutMs) {
    if (!readable(listener, 1))
      continue;
    SOCKET caller = accept(listener, nullptr, nullptr);
    if (caller == INVALID_SOCKET)
      continue;
    std::string line;
    char c = 0;
    while (line.size() <= expected.size() && readable(caller, 5) && recv(caller, &c, 1, 0) == 1 &&
           c != '\n')
      line += c;
    if (line == expected && c == '\n')
      return caller;
    closesocket(caller);
  }
  return INVALID_SOCKET;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  WSADATA data;
  if (args == nullptr || count < 4 || WSAStartup(MAKEWORD(2, 2), &data) != 0)
    return 1;
  HANDLE program = OpenProcess(SYNCHRONIZE, FALSE, std::wcstoul(args[1], nullptr, 10));
  if (program == nullptr)
    return 1;

  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (listener == INVALID_SOCKET ||
      bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 4) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return 1;
  const std::string expected = token();
  std::wstring command = standin::quoted(standin::dos_path("/bin/bash")) + L" -c " +
                         standin::quoted(widen(kWatchScript)) + L" chromium-watch " +
                         standin::quoted(args[2]) + L" " +
                         std::to_wstring(ntohs(address.sin_port)) + L" " + widen(expected.c_str());
  for (int i = 3; i < count; ++i)
    command += L" " + standin::quoted(args[i]);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &started))
    return 1;
  // A Linux program has no Windows process: wine hands back no handles for it.
  if (started.hProcess)
    CloseHandle(started.hProcess);
  if (started.hThread)
    CloseHandle(started.hThread);
  SOCKET watch = accept_call(listener, expected);
  closesocket(listener);
  if (watch == INVALID_SOCKET)
    return 1;

  // Nothing is ever sent on the connection: it only ends, with the browser.
  HANDLE browser_gone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread([watch, browser_gone] {
    char c;
    while (recv(watch, &c, 1, 0) > 0) {
    }
    SetEvent(browser_gone);
  }).detach();
  HANDLE waits[] = {browser_gone, program};
  if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1)
    WaitForSingleObject(browser_gone, kClosingMs);
  return 0;  // the connection ends with this process, and the browser with it
}
