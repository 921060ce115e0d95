/*
 * Chooses the web view's data folder under the application-data base, preferring the record's
 * directory, and passes folder creation straight to create_directories.
 */
#include "window/data_folder.h"

#include "common/system/file_path.h"

namespace zorvik {

std::optional<std::string> resolve_data_folder(const std::optional<std::string>& app_data_base,
                                               const std::optional<std::string>& record_dir,
                                               std::string_view identifier) {
  // An empty base is treated like an absent one, so no folder is chosen.
  if (!app_data_base || app_data_base->empty())
    return std::nullopt;
  if (record_dir) {
    // Whole components after lexical normalisation, so "base/../elsewhere" is outside.
    auto joined = join_path(*app_data_base, *record_dir);
    if (path_is_inside(joined, *app_data_base))
      return joined;
  }
  return join_path(*app_data_base, identifier);
}

Expected<void> create_data_folder(const std::string& folder) {
  return create_directories(folder);
}

}  // namespace zorvik
