#pragma once

#include <memory>

#include "platform/win32/window_composition.h"
#include "platform/window_shell.h"

namespace zorvik {

// The Win32 window shell, making its compositor calls through `composition`
// (create_platform_shell gives it the system's).
std::unique_ptr<WindowShell> create_win32_shell(std::unique_ptr<WindowComposition> composition);

}  // namespace zorvik
