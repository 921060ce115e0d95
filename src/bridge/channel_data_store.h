#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <variant>

#include "bridge/call.h"

namespace zorvik {

// Reply data waiting to be fetched by a page: JSON text or bytes.
using ChannelData = std::variant<std::string, Bytes>;

// The application's store of large replies, shared by all web views. Ids are unique among
// the items held, and unpredictable, since any page may fetch any id.
class ChannelDataStore {
 public:
  ChannelDataStore();

  std::uint32_t put(ChannelData data);
  // Takes the item out: each item is handed out at most once.
  std::optional<ChannelData> take(std::uint32_t id);
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::uint32_t, ChannelData> items_;
  std::mt19937 ids_;
};

}  // namespace zorvik
