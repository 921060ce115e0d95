#pragma once

#include <memory>

#include "platform/window_shell.h"

namespace zorvik {

// The window shell of the backend this executable was built with.
std::unique_ptr<WindowShell> create_platform_shell();

}  // namespace zorvik
