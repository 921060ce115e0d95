#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/system/fail_fast.h"

namespace zorvik {

// One compiled-in file: its key ("/" + path) and its Brotli stream, kept in constant data.
struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> brotli;
};

// Hash sources for a content security policy of one HTML page, by the page's key.
struct PageSourceHashes {
  std::string_view key;
  std::span<const std::string_view> hashes;
};

// The compiled-in local files. Immutable; shared read-only by every thread.
// Entries are sorted by key in byte order with no key twice; a table built in a constant
// expression that breaks this does not compile.
class AssetTable {
 public:
  constexpr AssetTable() = default;
  constexpr explicit AssetTable(std::span<const AssetEntry> entries,
                                std::span<const std::string_view> global_source_hashes = {},
                                std::span<const PageSourceHashes> page_source_hashes = {})
      : entries_(entries),
        global_source_hashes_(global_source_hashes),
        page_source_hashes_(page_source_hashes) {
    for (std::size_t i = 1; i < entries_.size(); ++i)
      if (!(entries_[i - 1].key < entries_[i].key))
        fail_fast("asset keys out of order");
  }

  // The stored stream of a key, compared byte for byte; absent when the key is missing.
  std::optional<std::span<const std::uint8_t>> find(std::string_view key) const;

  // The decoded file, or absent when the key is missing or its stream does not decode.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

  std::span<const AssetEntry> entries() const { return entries_; }

  // Content security policy sources for every local HTML page and per page; this build
  // configures no policy, so both are empty and nothing reads them.
  std::span<const std::string_view> global_source_hashes() const { return global_source_hashes_; }
  std::span<const PageSourceHashes> page_source_hashes() const { return page_source_hashes_; }

 private:
  std::span<const AssetEntry> entries_;
  std::span<const std::string_view> global_source_hashes_;
  std::span<const PageSourceHashes> page_source_hashes_;
};

// The table generated from web/ at build time.
const AssetTable& compiled_asset_table();

}  // namespace zorvik
