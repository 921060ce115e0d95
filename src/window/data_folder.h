#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/system/expected.h"

namespace zorvik {

// The web view's data folder: the record's `data_directory` inside the user's application-data
// base when it stays inside it, otherwise the base joined with the application identifier.
// Absent when the base is unknown (the runtime's own default applies then). Paths are UTF-8 in
// the platform's own form.
std::optional<std::string> resolve_data_folder(const std::optional<std::string>& app_data_base,
                                               const std::optional<std::string>& record_dir,
                                               std::string_view identifier);

// Creates the folder with every missing parent; the error is the file system's text.
Expected<void> create_data_folder(const std::string& folder);

}  // namespace zorvik
