#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_descriptor.h"
#include "platform/window_shell.h"

namespace zorvik {

// Seams for the steps that draw on the system; production uses the real ones.
struct StartupSteps {
  std::function<std::string()> make_invoke_key;
  std::function<AppDescriptor()> build_descriptor;
  // Sets a process environment variable; the error is the system's text.
  std::function<Expected<void>(const std::string& name, const std::string& value)> set_environment;
  std::function<std::optional<std::string>()> executable_folder;
  // Writes a line to the log file alone (Log::note).
  std::function<void(std::string_view line)> note_in_log;

  static StartupSteps production();
};

// Opens the program's log where it is kept for this user (common/log/log_location.h) and makes
// it the program's log: first thing in main, before any other thread exists.
void start_program_log();

// The log's start-up line: "Zorvik 0.1.0 started on Windows 10.0.22631.3447; WebView2 runtime
// 143.0.3650.58 in C:\…\143.0.3650.58". Written once the event loop exists, whether or not it
// could be made, so that the log of a failed start says what failed where.
std::string startup_line(std::string_view product, std::string_view version, std::string_view os,
                         std::string_view engine);

// Start-up, the event loop and shutdown on `shell`. Returns the loop's exit status; every
// start-up failure ends the process through fail_fast.
int run_application(WindowShell& shell, StartupSteps steps = StartupSteps::production());
int run_application(std::unique_ptr<WindowShell> shell);

// Step 4: what the install mode asks of the environment, if anything: the variable's name and
// value. Absent unless the runtime is fixed and the executable's folder is known.
struct EnvironmentAssignment {
  std::string name;
  std::string value;
};
std::optional<EnvironmentAssignment> runtime_folder_assignment(
    const WebviewInstallMode& mode, const std::optional<std::string>& executable_folder);

}  // namespace zorvik
