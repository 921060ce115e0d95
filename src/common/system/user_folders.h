#pragma once

// The user's own folders, as the system names them: where the program keeps what belongs to the
// user who runs it (the web view's data, the log).
//
//   local_application_data_folder()  // "C:\Users\ana\AppData\Local"

#include <optional>
#include <string>

namespace zorvik {

#ifdef _WIN32
// The known folder for local application data (%LOCALAPPDATA%); none when the system cannot say.
std::optional<std::string> local_application_data_folder();
#endif

}  // namespace zorvik
