#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/call.h"
#include "bridge/json_text.h"

namespace zorvik {

// Largest JSON text a reply script carries as a plain literal; longer objects and arrays go
// through "JSON.parse('…')", which engines parse faster.
inline constexpr std::size_t kPlainJsonReplyLimit = 10240;
// Channel delivery: JSON up to this size is evaluated directly.
inline constexpr std::size_t kChannelInlineJsonLimit = 8191;
// Channel delivery: bytes fewer than this are evaluated directly.
inline constexpr std::size_t kChannelInlineBytesLimit = 1024;

// "window.__ORVANE_INTERNALS__.runCallback(<id>, <value>)".
std::string run_callback_script(std::uint32_t id, std::string_view value);

// The reply script of the message-posting transport; a reply that cannot be written as a
// script sends the failure's text to the error callback instead.
std::string reply_script(const CallReply& reply, std::uint32_t callback_id, std::uint32_t error_id);

// The script that makes the page fetch stored channel data and hand it to `callback_id`.
std::string channel_fetch_script(std::uint32_t callback_id, std::uint32_t data_id);

// "console.error(<text as a JSON string>)".
std::string console_error_script(std::string_view text);

// The JSON array of byte values: "[1,2,3]".
std::string byte_array_json(const Bytes& bytes);

}  // namespace zorvik
