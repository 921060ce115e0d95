// A stand-in for Microsoft's Evergreen WebView2 bootstrapper: it records its command line, then
// installs the stand-in runtime (a resource of its own) as the real one installs: per user without
// elevation (the user's local programs data and HKCU), for the machine with it, and registers the
// version folder in the channel's EdgeUpdate ClientState key (32-bit view).
//   HKCU\Software\ZorvikTest\Bootstrapper  Arguments, Scope: what it was asked and did
#include <shlobj.h>
#include <windows.h>

#define STABLE L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
#define VERSION L"143.0.3650.58"

static BOOL elevated(void) {
  HANDLE token;
  TOKEN_ELEVATION elevation = {0};
  DWORD size = 0;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
    return FALSE;
  GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
  CloseHandle(token);
  return elevation.TokenIsElevated != 0;
}

static void record(const wchar_t* name, const wchar_t* value) {
  HKEY key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\ZorvikTest\\Bootstrapper", 0, NULL, 0,
                      KEY_WRITE, NULL, &key, NULL) == ERROR_SUCCESS) {
    RegSetValueExW(key, name, 0, REG_SZ, (const BYTE*)value,
                   (DWORD)((lstrlenW(value) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
}

static BOOL make_folders(wchar_t* path) {
  for (wchar_t* at = path + 3; *at; ++at) {
    if (*at != L'\\')
      continue;
    *at = 0;
    CreateDirectoryW(path, NULL);
    *at = L'\\';
  }
  return TRUE;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR command, int show) {
  (void)previous;
  (void)show;
  record(L"Arguments", command);
  const BOOL machine = elevated();
  record(L"Scope", machine ? L"machine" : L"user");

  wchar_t base[MAX_PATH];
  if (FAILED(SHGetFolderPathW(NULL, machine ? CSIDL_PROGRAM_FILESX86 : CSIDL_LOCAL_APPDATA, NULL, 0,
                              base)))
    return 1;
  wchar_t folder[MAX_PATH], dll[MAX_PATH];
  wsprintfW(folder, L"%s\\Microsoft\\EdgeWebView\\Application\\%s", base, VERSION);
  wsprintfW(dll, L"%s\\EBWebView\\x64\\EmbeddedBrowserWebView.dll", folder);
  make_folders(dll);

  HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(10));  // RT_RCDATA
  HGLOBAL loaded = found ? LoadResource(instance, found) : NULL;
  if (!loaded)
    return 2;
  HANDLE file = CreateFileW(dll, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  DWORD written = 0;
  if (file == INVALID_HANDLE_VALUE ||
      !WriteFile(file, LockResource(loaded), SizeofResource(instance, found), &written, NULL))
    return 3;
  CloseHandle(file);

  HKEY key;
  if (RegCreateKeyExW(machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER,
                      L"Software\\Microsoft\\EdgeUpdate\\ClientState\\" STABLE, 0, NULL, 0,
                      KEY_WRITE | KEY_WOW64_32KEY, NULL, &key, NULL) != ERROR_SUCCESS)
    return 4;
  RegSetValueExW(key, L"EBWebView", 0, REG_SZ, (const BYTE*)folder,
                 (DWORD)((lstrlenW(folder) + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return 0;
}
