// Runs a Windows program as a user's desktop starts it: without the administrator's elevated token.
// wine gives every process a full, elevated administrator token, which a Windows user's programs do
// not have; the program under test reads its settings differently when elevated.
//
//   wine run_as_user.exe program.exe arguments...
//
// The rest of the command line is the program's, as typed. The program runs with the limited token
// linked to this one (with this token when there is none), inherits the standard handles, the
// environment and the folder, and ends with this one (a job that kills it when closed; the
// processes it starts are not in it). The exit status is the program's; 127 when it could not be
// started.
#include <stdio.h>
#include <windows.h>

// The command line after the first argument, skipped as the C runtime parses it.
static wchar_t* rest_of_command_line(void) {
  wchar_t* p = GetCommandLineW();
  BOOL quoted = FALSE;
  for (; *p && (quoted || (*p != L' ' && *p != L'\t')); ++p)
    if (*p == L'"')
      quoted = !quoted;
  while (*p == L' ' || *p == L'\t')
    ++p;
  return p;
}

static HANDLE limited_token(void) {
  HANDLE own = NULL, primary = NULL;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &own))
    return NULL;
  TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
  DWORD size = 0;
  TOKEN_LINKED_TOKEN linked = {0};
  if (GetTokenInformation(own, TokenElevationType, &type, sizeof type, &size) &&
      type == TokenElevationTypeFull &&
      GetTokenInformation(own, TokenLinkedToken, &linked, sizeof linked, &size)) {
    DuplicateTokenEx(linked.LinkedToken, MAXIMUM_ALLOWED, NULL, SecurityImpersonation, TokenPrimary,
                     &primary);
    CloseHandle(linked.LinkedToken);
  }
  CloseHandle(own);
  return primary;
}

int wmain(void) {
  wchar_t* command = rest_of_command_line();
  if (!*command) {
    fwprintf(stderr, L"usage: run_as_user.exe program [arguments]\n");
    return 127;
  }
  HANDLE job = CreateJobObjectW(NULL, NULL);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {0};
  // The program alone: what it starts lives on as it would without this launcher (an uninstaller's
  // copy that removes the folder once the uninstaller has ended, a runtime's browser process).
  limits.BasicLimitInformation.LimitFlags =
      JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK;
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);

  STARTUPINFOW startup = {0};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION started = {0};
  HANDLE token = limited_token();
  BOOL ok = token ? CreateProcessAsUserW(token, NULL, command, NULL, NULL, TRUE, CREATE_SUSPENDED,
                                         NULL, NULL, &startup, &started)
                  : CreateProcessW(NULL, command, NULL, NULL, TRUE, CREATE_SUSPENDED, NULL, NULL,
                                   &startup, &started);
  if (!ok) {
    fwprintf(stderr, L"run_as_user.exe: cannot start %ls: error %lu\n", command, GetLastError());
    return 127;
  }
  AssignProcessToJobObject(job, started.hProcess);
  ResumeThread(started.hThread);
  CloseHandle(started.hThread);
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD status = 127;
  GetExitCodeProcess(started.hProcess, &status);
  return (int)status;
}
