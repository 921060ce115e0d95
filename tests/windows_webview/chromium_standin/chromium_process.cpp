/*
 * Starts the Linux Chromium under wine and waits until its DevTools endpoint can be reached.
 * start_chromium builds the browser's arguments in a fixed order: the fixed switches, the profile,
 * the language, the program's switches and then about:blank. It starts the runtime's
 * msedgewebview2.exe with this process's id and a log path ahead of those arguments, and that
 * process runs the browser. It then reads the profile's DevToolsActivePort every 50 ms until the
 * file names a port and path, the browser process exits, or 60 seconds pass. split_arguments
 * breaks the program's single argument string into separate switches.
 */
#include "chromium_process.h"

#include <shellapi.h>
#include <shlobj.h>

#include "standin_com.h"
#include "wine_unix.h"

namespace standin {
namespace {

// Headless, without a sandbox (the tests run as root), and never reaching out on its own: this
// closed network refuses such connections, and the browser then waits for them. The runtime has
// no popup blocker: every window.open asks the host.
constexpr const char* kFixedSwitches[] = {
    "--headless",
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--no-default-browser-check",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--disable-popup-blocking",
    "--remote-debugging-port=0",
};

// How long start_chromium waits for DevToolsActivePort before it ends the browser process and
// gives up.
constexpr DWORD kStartTimeoutMs = 60000;

// Reads at most 1024 bytes in a single ReadFile and returns empty when the file cannot be opened.
// Sharing every mode lets the file be read while the browser still holds it or replaces it.
std::string read_small_file(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return {};
  char buffer[1024];
  DWORD got = 0;
  std::string text;
  if (ReadFile(file, buffer, sizeof buffer, &got, nullptr))
    text.assign(buffer, got);
  CloseHandle(file);
  return text;
}

}  // namespace

std::vector<std::string> split_arguments(const std::wstring& text) {
  std::vector<std::string> out;
  // The first word of a command line follows other rules: a placeholder takes its place.
  std::wstring line = L"browser " + text;
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(line.c_str(), &count);
  if (words == nullptr)
    return out;
  // Index 0 is the placeholder, so it is skipped. For example, --a "b c" gives the two arguments
  // --a and b c.
  for (int i = 1; i < count; ++i)
    out.push_back(narrow(words[i]));
  LocalFree(words);
  return out;
}

bool start_chromium(const ChromiumLaunch& launch, RunningChromium& running, std::string& error) {
  // That wine export exists only under wine, and unix_path needs it.
  if (wine_function("wine_get_unix_file_name") == nullptr) {
    error = "this runtime runs the Linux Chromium, so only under wine";
    return false;
  }
  // Creates any missing parent folders too. Its result is ignored, since an existing folder is
  // fine, and the unix_path check below catches a folder that cannot be reached.
  SHCreateDirectoryExW(nullptr, launch.profile.c_str(), nullptr);
  running.unix_profile = unix_path(launch.profile);
  if (running.unix_profile.empty()) {
    error = "the profile folder has no Linux path: " + narrow(launch.profile.c_str());
    return false;
  }
  // Written anew once the browser listens.
  const std::wstring port_file = launch.profile + L"\\DevToolsActivePort";
  // Removing the old file ensures that a file found later was written by this start and not by an
  // earlier browser.
  DeleteFileW(port_file.c_str());

  std::string chromium = env("ZORVIK_STANDIN_CHROMIUM");
  if (chromium.empty())
    chromium = "/usr/bin/chromium";
  std::vector<std::string> browser = {chromium};
  for (const char* fixed : kFixedSwitches)
    browser.emplace_back(fixed);
  browser.push_back("--user-data-dir=" + running.unix_profile);
  if (!launch.language.empty()) {
    browser.push_back("--lang=" + launch.language);
    browser.push_back("--accept-lang=" + launch.language);
  }
  browser.insert(browser.end(), launch.switches.begin(), launch.switches.end());
  browser.emplace_back("about:blank");

  // This is for records only: the arguments are joined by spaces without quotes.
  running.command_line.clear();
  for (const std::string& a : browser)
    running.command_line += (running.command_line.empty() ? "" : " ") + a;

  // The runtime's browser process sits in the runtime's folder, beside EBWebView.
  std::wstring command = quoted(widen(runtime_folder()) + L"\\msedgewebview2.exe") + L" " +
                         std::to_wstring(GetCurrentProcessId()) + L" " +
                         quoted(widen(running.unix_profile + "/chromium-output.log"));
  for (const std::string& a : browser)
    command += L" " + quoted(widen(a));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    error = "the browser process could not be started: " + hex(GetLastError());
    return false;
  }
  // The thread handle is not needed. The process handle is signalled when msedgewebview2.exe ends,
  // which it does only after the browser.
  CloseHandle(process.hThread);
  running.process = process.hProcess;
  running.process_id = process.dwProcessId;

  const DWORD begin = GetTickCount();
  while (GetTickCount() - begin < kStartTimeoutMs) {
    std::string text = read_small_file(port_file);
    std::size_t line_feed = text.find('\n');
    // Both the line feed and the path after it must be present, so a half-written file is simply
    // read again. For example, "41235\n/devtools/browser/x" gives port 41235 and path
    // /devtools/browser/x.
    if (line_feed != std::string::npos &&
        text.find("/devtools/browser/", line_feed) != std::string::npos) {
      running.port = std::atoi(text.substr(0, line_feed).c_str());
      running.path = text.substr(line_feed + 1);
      while (!running.path.empty() && (running.path.back() == '\n' || running.path.back() == '\r'))
        running.path.pop_back();
      // A port that atoi reads as 0 counts as a failure.
      return running.port > 0;
    }
    // This 50 ms wait also sets the polling interval.
    if (WaitForSingleObject(running.process, 50) == WAIT_OBJECT_0) {
      error =
          "the browser exited at its start (see " + running.unix_profile + "/chromium-output.log)";
      return false;
    }
  }
  error = "the browser did not open its DevTools endpoint within 60 s";
  // Ending msedgewebview2.exe also ends the browser it started.
  TerminateProcess(running.process, 1);
  return false;
}

}  // namespace standin
