#pragma once

#include <memory>

#include "platform/window_shell.h"

namespace zorvik {

// Runs the program on `shell`: start-up, the event loop, shutdown. Returns the exit status.
int run_application(std::unique_ptr<WindowShell> shell);

}  // namespace zorvik
