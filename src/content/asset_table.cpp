#include "content/asset_table.h"

namespace zorvik {

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view) const {
  return std::nullopt;
}

const AssetTable& compiled_asset_table() {
  static constexpr AssetTable table;
  return table;
}

}  // namespace zorvik
