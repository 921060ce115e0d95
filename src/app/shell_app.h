#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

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

  static StartupSteps production();
};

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
