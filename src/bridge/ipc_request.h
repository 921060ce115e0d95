#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bridge/call.h"
#include "common/http/message.h"
#include "common/system/expected.h"
#include "common/url/url.h"

namespace zorvik {

// The command a custom-scheme address names: its path without the leading "/",
// percent-decoded, ill-formed UTF-8 replaced by U+FFFD. Works for "ipc://localhost/<command>"
// and "http://ipc.localhost/<command>" alike; the query and fragment are not part of it.
std::string command_from_ipc_url(std::string_view url);

// Builds the call from a custom-scheme "POST", checking in the protocol's order; the error
// text is the body of the 500 answer. `caller`, when given, receives the parsed Origin.
Expected<BridgeCall> build_bridge_call(HttpRequest request, std::optional<Url>* caller = nullptr);

// The answers of the custom-scheme endpoint.
HttpResponse ipc_preflight_response();
HttpResponse ipc_method_not_allowed_response();
HttpResponse ipc_failure_response(std::string text);  // 500, text/plain
HttpResponse ipc_reply_response(const CallReply& reply);

}  // namespace zorvik
