/*
 * Keeps reply data under random 32-bit ids behind one mutex. put draws an id that no held item has
 * and stores the data under it, and take removes the item and returns it, so each item goes out at
 * most once. The id generator is seeded once, in the constructor, from the operating system's
 * random source.
 */
#include "bridge/channel_data_store.h"

#include <array>

#include "common/system/fail_fast.h"
#include "common/system/os_random.h"

namespace zorvik {

ChannelDataStore::ChannelDataStore() {
  std::array<std::uint8_t, 16> seed_bytes{};
  if (auto drawn = fill_os_random(seed_bytes); !drawn)
    fail_fast("failed to seed the channel data ids: " + drawn.error().message);
  std::array<std::uint32_t, 4> words{};
  // Packs the 16 seed bytes into four big-endian words for seed_seq: bytes 01 02 03 04 become
  // 0x01020304.
  for (std::size_t i = 0; i < words.size(); ++i)
    words[i] = (std::uint32_t{seed_bytes[4 * i]} << 24) |
               (std::uint32_t{seed_bytes[4 * i + 1]} << 16) |
               (std::uint32_t{seed_bytes[4 * i + 2]} << 8) | std::uint32_t{seed_bytes[4 * i + 3]};
  std::seed_seq seq(words.begin(), words.end());
  ids_.seed(seq);
}

std::uint32_t ChannelDataStore::put(ChannelData data) {
  std::lock_guard lock(mutex_);
  std::uint32_t id;
  // Draws again until the id is free, so a new item never overwrites one still waiting.
  do {
    id = static_cast<std::uint32_t>(ids_());
  } while (items_.contains(id));
  items_.emplace(id, std::move(data));
  return id;
}

std::optional<ChannelData> ChannelDataStore::take(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  auto it = items_.find(id);
  if (it == items_.end())
    return std::nullopt;
  ChannelData data = std::move(it->second);
  items_.erase(it);
  return data;
}

std::size_t ChannelDataStore::size() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

}  // namespace zorvik
