#pragma once

#include <optional>
#include <string>

#include "common/system/expected.h"

namespace zorvik {

// Sets a variable of this process's environment; the error is the system's text.
Expected<void> set_environment_variable(const std::string& name, const std::string& value);

// The folder holding the running executable (UTF-8), when the system can tell.
std::optional<std::string> executable_folder();

}  // namespace zorvik
