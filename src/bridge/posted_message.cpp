/*
 * Parses the JSON message a page posts into a BridgeCall plus the page's custom-protocol-blocked
 * flag. It checks the size, then cmd, callback, error, payload, the optional options and the
 * invoke key, in that order. It returns the first failure as a text naming the field and the type
 * it expected. The caller URL comes from the caller, not from the message.
 */
#include "bridge/posted_message.h"

#include <string>

namespace zorvik {

namespace {

Error field_error(std::string_view field, std::string_view expected) {
  return make_error("invalid type for `" + std::string(field) + "`: expected " +
                    std::string(expected));
}

Error missing_field(std::string_view field) {
  return make_error("missing field `" + std::string(field) + "`");
}

Expected<std::uint32_t> u32_field(const Json& message, const char* field) {
  auto it = message.find(field);
  if (it == message.end())
    return missing_field(field);
  // Accepts JSON unsigned numbers and non-negative signed ones; floats, negatives and strings such
  // as "5" fail.
  if (!it->is_number_unsigned() && !(it->is_number_integer() && it->get<std::int64_t>() >= 0))
    return field_error(field, "an unsigned 32-bit integer");
  const auto value = it->get<std::uint64_t>();
  // 4294967295 passes; 4294967296 fails with the same type error.
  if (value > 0xFFFFFFFFu)
    return field_error(field, "an unsigned 32-bit integer");
  return static_cast<std::uint32_t>(value);
}

}  // namespace

Expected<PostedCall> parse_posted_message(std::string_view text, std::string_view caller_url) {
  // The size is checked before parsing, so an oversized text never reaches the parser.
  if (text.size() > kMaxCallBodyBytes)
    return make_error("the posted message exceeds " + std::to_string(kMaxCallBodyBytes) + " bytes");
  Json message;
  try {
    message = Json::parse(text);
  } catch (const Json::exception& e) {
    return make_error(e.what());
  }
  if (!message.is_object())
    return make_error("invalid type: expected a message object");

  PostedCall posted;
  BridgeCall& call = posted.call;
  call.caller_url = std::string(caller_url);

  auto cmd = message.find("cmd");
  if (cmd == message.end())
    return missing_field("cmd");
  if (!cmd->is_string())
    return field_error("cmd", "a string");
  call.command = cmd->get<std::string>();

  auto callback = u32_field(message, "callback");
  if (!callback)
    return std::move(callback).error();
  call.callback_id = *callback;
  auto error = u32_field(message, "error");
  if (!error)
    return std::move(error).error();
  call.error_id = *error;

  auto payload = message.find("payload");
  if (payload == message.end())
    return missing_field("payload");
  // The payload may be any JSON value, including null, and is moved out of the parsed message.
  call.body = std::move(*payload);

  // A null options, headers or customProtocolIpcBlocked counts as absent.
  if (auto options = message.find("options"); options != message.end() && !options->is_null()) {
    if (!options->is_object())
      return field_error("options", "an object");
    if (auto headers = options->find("headers"); headers != options->end() && !headers->is_null()) {
      if (!headers->is_object())
        return field_error("options.headers", "an object");
      for (auto& [name, value] : headers->items()) {
        // {"headers":{"X":1}} fails with "invalid type for `options.headers.X`: expected a
        // string".
        if (!value.is_string())
          return field_error("options.headers." + name, "a string");
        call.headers.push_back({name, value.get<std::string>()});
      }
    }
    if (auto blocked = options->find("customProtocolIpcBlocked");
        blocked != options->end() && !blocked->is_null()) {
      if (!blocked->is_boolean())
        return field_error("options.customProtocolIpcBlocked", "a boolean");
      posted.custom_protocol_ipc_blocked = blocked->get<bool>();
    }
  }

  auto key = message.find("__ORVANE_INVOKE_KEY__");
  if (key == message.end())
    return missing_field("__ORVANE_INVOKE_KEY__");
  if (!key->is_string())
    return field_error("__ORVANE_INVOKE_KEY__", "a string");
  call.invoke_key = key->get<std::string>();
  return posted;
}

}  // namespace zorvik
