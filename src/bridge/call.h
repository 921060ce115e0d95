#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/http/message.h"

namespace zorvik {

using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// The argument payload of a call: a JSON value or raw bytes.
using CallBody = std::variant<Json, Bytes>;

// The largest call either transport takes: 4 MiB of custom-scheme body or of posted text. The
// largest argument any catalogued command could take, were it granted, is an image: "image|new" and
// "image|from_bytes", and the "set_icon" of windows, trays and menus. Icons stop at 256 x 256
// pixels (the largest size an icon file holds), 256 KiB as RGBA and at most 1 MiB as the JSON array
// of numbers the page encoding makes of it; paths, titles, menu items and event payloads are far
// smaller. The limit leaves four times that, while a body at the limit costs the UI thread a
// bounded parse.
inline constexpr std::size_t kMaxCallBodyBytes = 4 * 1024 * 1024;

// One call as the shell receives it from either transport.
struct BridgeCall {
  std::string command;
  std::uint32_t callback_id = 0;
  std::uint32_t error_id = 0;
  std::string caller_url;  // serialised URL of the calling page
  CallBody body;
  std::vector<HttpHeader> headers;
  std::string invoke_key;
};

// The outcome of a command.
struct CallReply {
  enum class Kind { JsonSuccess, BytesSuccess, Error };
  Kind kind = Kind::Error;
  std::string json;  // JsonSuccess: the JSON text
  Bytes bytes;       // BytesSuccess
  Json error;        // Error: the error value (a string for every error the shell makes)

  static CallReply success_json(std::string text) {
    return {Kind::JsonSuccess, std::move(text), {}, {}};
  }
  static CallReply success_bytes(Bytes data) {
    return {Kind::BytesSuccess, {}, std::move(data), {}};
  }
  static CallReply failure(Json value) { return {Kind::Error, {}, {}, std::move(value)}; }
};

// A module's command handler: the reply, or nothing when the command is not one of its own.
using CommandHandler =
    std::function<std::optional<CallReply>(const BridgeCall& call, std::string_view command_name)>;

}  // namespace zorvik
