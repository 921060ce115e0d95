// The system's handler for the URI schemes of the page-request tests: registered in the wine
// prefix as the shell's "open" command for https, mailto and the rest, it appends what
// ShellExecute handed it, one line per start, to the file named by ZORVIK_URI_RECORD.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  wchar_t path[MAX_PATH];
  if (!arguments || GetEnvironmentVariableW(L"ZORVIK_URI_RECORD", path, MAX_PATH) == 0)
    return 1;
  FILE* file = _wfopen(path, L"ab");
  if (!file)
    return 1;
  for (int i = 1; i < count; ++i) {
    char text[4096];
    int n = WideCharToMultiByte(CP_UTF8, 0, arguments[i], -1, text, sizeof text, nullptr, nullptr);
    if (n > 0)
      std::fprintf(file, "%s%s", i > 1 ? "\t" : "", text);
  }
  std::fprintf(file, "\n");
  std::fclose(file);
  return 0;
}
