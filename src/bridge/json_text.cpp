/*
 * Produces the JSON text the bridge sends to pages. It offers a strict dump that fails on invalid
 * UTF-8, a dump that replaces invalid UTF-8, string quoting, and a JSON.parse expression.
 */
#include "bridge/json_text.h"

namespace zorvik {

Expected<std::string> json_text(const nlohmann::json& value) {
  try {
    return value.dump();
  } catch (const nlohmann::json::exception& e) {
    return make_error(e.what());
  }
}

std::string error_reply_text(const nlohmann::json& error) {
  auto text = json_text(error);
  // An error value holding invalid UTF-8 falls back to the library's message, quoted as a JSON
  // string, so the reply body is still JSON.
  if (!text)
    return quoted_text(text.error().message);
  return std::move(text).value();
}

std::string json_text_replacing(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string quoted_text(std::string_view text) {
  return json_text_replacing(nlohmann::json(std::string(text)));
}

std::string json_parse_expression(std::string_view json) {
  std::string expression = "JSON.parse('";
  expression.reserve(json.size() + 16);
  for (char c : json) {
    if (c == '\\' || c == '\'')
      expression += '\\';
    expression += c;
  }
  expression += "')";
  return expression;
}

}  // namespace zorvik
