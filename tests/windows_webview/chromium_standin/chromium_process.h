#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace standin {

// Starting the Linux Chromium from a process under wine. It runs under the runtime's browser
// process (browser_process.cpp), a Windows process whose life is the browser's.
struct ChromiumLaunch {
  std::wstring profile;               // the profile folder, as a Windows path
  std::vector<std::string> switches;  // the program's browser arguments, as one each
  std::string language;               // empty: the browser's own
};

struct RunningChromium {
  int port = 0;
  std::string path;          // of the browser's DevTools endpoint
  HANDLE process = nullptr;  // the browser process: signalled once the browser has exited
  DWORD process_id = 0;
  std::string command_line;  // what was started
  std::string unix_profile;  // the profile folder as the browser sees it
};

// Starts the browser and waits until its DevTools endpoint is up. On failure, `error` says why.
bool start_chromium(const ChromiumLaunch& launch, RunningChromium& running, std::string& error);

// Splits browser arguments as a Windows command line is split.
std::vector<std::string> split_arguments(const std::wstring& text);

}  // namespace standin
