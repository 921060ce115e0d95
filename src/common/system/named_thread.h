#pragma once

#include <cstddef>
#include <functional>

#include "common/system/expected.h"

namespace zorvik {

// Runs `body` on a new thread with the given name and stack reservation and waits for it.
// std::thread cannot choose a stack size, hence the platform thread API.
// The error text is the system's description of why the thread could not be created.
Expected<void> run_on_named_thread(const char* name, std::size_t stack_bytes,
                                   std::function<void()> body);

}  // namespace zorvik
