#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/system/expected.h"

// JSON text for what the bridge sends to a page, in one place for both transports, so that a call's
// reply reads the same whichever way it came.
//
//   auto text = json_text(reply.error);   // an error when the value holds invalid UTF-8
//   std::string body = error_reply_text(reply.error);
//   std::string script = "f(" + quoted_text(name) + ")";
//   std::string expression = json_parse_expression(*text);   // JSON.parse('...')

namespace zorvik {

// The compact JSON text of `value`. An error, with the JSON library's text, when a string in it
// is not valid UTF-8: such a value has no JSON text.
Expected<std::string> json_text(const nlohmann::json& value);

// The JSON text of a call's error value; when it has none, the JSON string of the failure's text
// in its place. Both transports send a call's error in this form.
std::string error_reply_text(const nlohmann::json& error);

// The compact JSON text of a value the program made itself (an option, a name, a message), with
// invalid UTF-8 replaced by U+FFFD: it never fails.
std::string json_text_replacing(const nlohmann::json& value);

// The JSON string literal of `text`, invalid UTF-8 replaced by U+FFFD.
std::string quoted_text(std::string_view text);

// "JSON.parse('" + `json` with every backslash and single quote escaped + "')": an expression the
// page's engine parses faster than a literal of the same value.
std::string json_parse_expression(std::string_view json);

}  // namespace zorvik
