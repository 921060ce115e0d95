#pragma once

#include <vector>

#include "platform/window_shell.h"

namespace zorvik {

// The shell's built-in modules in registration order: "path", "event", "window", "webview",
// "app", "resources", "image", "menu". The permission set refuses every one of their commands
// before a handler is reached, so they handle none; three of them add a page script.
std::vector<Module> builtin_modules();

}  // namespace zorvik
