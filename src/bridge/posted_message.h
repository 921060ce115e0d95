#pragma once

#include <string_view>

#include "bridge/call.h"
#include "common/system/expected.h"

namespace zorvik {

// A call that arrived by message posting.
struct PostedCall {
  BridgeCall call;  // body always JSON
  bool custom_protocol_ipc_blocked = false;
};

// Parses the posted text: "cmd", "callback", "error", "payload", optional "options" with
// "headers" and "customProtocolIpcBlocked", and "__ORVANE_INVOKE_KEY__". `caller_url` is the
// web view's current address. A text longer than kMaxCallBodyBytes is refused unparsed. The
// error text goes to the page's console.
Expected<PostedCall> parse_posted_message(std::string_view text, std::string_view caller_url);

}  // namespace zorvik
