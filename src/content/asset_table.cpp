/*
 * Looks entries up by binary search over the sorted span and decodes the matching Brotli stream on
 * demand; find only locates the bytes, get decodes them.
 */
#include "content/asset_table.h"

#include <algorithm>

#include "common/brotli/decoder.h"

namespace zorvik {

std::optional<std::span<const std::uint8_t>> AssetTable::find(std::string_view key) const {
  auto it =
      std::lower_bound(entries_.begin(), entries_.end(), key,
                       [](const AssetEntry& entry, std::string_view k) { return entry.key < k; });
  // lower_bound yields the first key not below `key`, so a hit needs that entry to equal it
  // exactly.
  if (it == entries_.end() || it->key != key)
    return std::nullopt;
  return it->brotli;
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
  auto stream = find(key);
  if (!stream)
    return std::nullopt;
  // Sized to the compressed length first: no decoded length is stored.
  return brotli_decode(*stream, stream->size());
}

}  // namespace zorvik
