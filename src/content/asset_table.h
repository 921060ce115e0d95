#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

// One compiled-in file: its key ("/" + path) and its Brotli stream, kept in constant data.
struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> brotli;
};

// The compiled-in local files. Immutable; shared read-only by every thread.
class AssetTable {
 public:
  constexpr AssetTable() = default;
  constexpr explicit AssetTable(std::span<const AssetEntry> entries) : entries_(entries) {}

  // The decoded file, or absent when the key is missing or its stream does not decode.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
  std::span<const AssetEntry> entries() const { return entries_; }

  // Hash sources for a content security policy; this build configures none.
  std::span<const std::string_view> global_source_hashes() const { return {}; }

 private:
  std::span<const AssetEntry> entries_;
};

// The table generated from web/ at build time.
const AssetTable& compiled_asset_table();

}  // namespace zorvik
