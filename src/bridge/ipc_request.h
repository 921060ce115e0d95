#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/call.h"
#include "common/http/message.h"
#include "common/system/expected.h"
#include "common/url/url.h"

namespace zorvik {

// The command a custom-scheme address names: its path without the leading "/",
// percent-decoded, ill-formed UTF-8 replaced by U+FFFD. Works for "ipc://localhost/<command>"
// and "http://ipc.localhost/<command>" alike; the query and fragment are not part of it.
std::string command_from_ipc_url(std::string_view url);

// A call as far as the request's headers give it (checks 1 to 6, in the protocol's order): all
// but the body, and the media type the body is to be read as.
struct CallHead {
  BridgeCall call;  // `body` not yet set; `headers` holds all request headers
  std::string body_type;
};

// Checks 1 to 6 of a custom-scheme "POST"; the error text is the body of the 500 answer. Moves
// the request's headers into the call.
Expected<CallHead> read_call_head(HttpRequest& request);

// Check 7: the body as its media type says; the error text is the body of the 500 answer.
Expected<BridgeCall> complete_call(CallHead head, std::vector<std::uint8_t> body);

// Builds the call from a custom-scheme "POST" whose body has been read, all checks in the
// protocol's order.
Expected<BridgeCall> build_bridge_call(HttpRequest request);

// The answers of the custom-scheme endpoint.
HttpResponse ipc_preflight_response();
HttpResponse ipc_method_not_allowed_response();
HttpResponse ipc_failure_response(std::string text);  // 500, text/plain
HttpResponse ipc_body_too_large_response();           // 413, text/plain
HttpResponse ipc_reply_response(const CallReply& reply);

}  // namespace zorvik
