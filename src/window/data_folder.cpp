#include "window/data_folder.h"

#include <system_error>

namespace zorvik {
namespace {

// Compares whole components after lexical normalisation, so "base/../elsewhere" is outside.
bool is_inside(const std::filesystem::path& candidate, const std::filesystem::path& base) {
  const auto c = candidate.lexically_normal();
  const auto b = base.lexically_normal();
  auto ci = c.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++ci) {
    if (bi->empty() && std::next(bi) == b.end())
      break;  // a trailing separator
    if (ci == c.end() || *ci != *bi)
      return false;
  }
  return true;
}

}  // namespace

std::optional<std::filesystem::path> resolve_data_folder(
    const std::optional<std::filesystem::path>& app_data_base,
    const std::optional<std::string>& record_dir, std::string_view identifier) {
  if (!app_data_base || app_data_base->empty())
    return std::nullopt;
  if (record_dir) {
    auto joined = *app_data_base / std::filesystem::path(*record_dir);
    if (is_inside(joined, *app_data_base))
      return joined;
  }
  return *app_data_base / std::filesystem::path(std::string(identifier));
}

Expected<void> create_data_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec)
    return make_error(ec.message());
  return {};
}

}  // namespace zorvik
