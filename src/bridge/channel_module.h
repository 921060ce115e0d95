#pragma once

#include <memory>
#include <string_view>

#include "bridge/call.h"
#include "bridge/channel_data_store.h"

namespace zorvik {

inline constexpr std::string_view kChannelModuleName = "__ORVANE_CHANNEL__";
inline constexpr std::string_view kChannelIdHeader = "Orvane-Channel-Id";

// The channel module's command handler: "fetch" takes the item named by the
// "Orvane-Channel-Id" header out of the store; every other command is unhandled.
CommandHandler make_channel_handler(std::shared_ptr<ChannelDataStore> store);

}  // namespace zorvik
