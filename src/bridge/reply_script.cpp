/*
 * Builds the JavaScript snippets the shell evaluates in the page to answer a bridge call. Each
 * reply becomes a call to the page's runCallback with a numeric id and a value written as script
 * source. reply_script picks that value by reply kind, and byte payloads become JSON arrays.
 * channel_fetch_script has the page fetch stored channel data through invoke, and
 * console_error_script sends text to the console.
 */
#include "bridge/reply_script.h"

#include "bridge/access_policy.h"
#include "bridge/channel_module.h"

namespace zorvik {

std::string run_callback_script(std::uint32_t id, std::string_view value) {
  std::string script = "window.__ORVANE_INTERNALS__.runCallback(";
  script += std::to_string(id);
  script += ", ";
  // `value` is pasted in as script source, not quoted, so callers must pass JSON text or a script
  // expression.
  script += value;
  script += ')';
  return script;
}

std::string byte_array_json(const Bytes& bytes) {
  std::string out = "[";
  out.reserve(bytes.size() * 4 + 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i)
      out += ',';
    out += std::to_string(bytes[i]);
  }
  out += ']';
  return out;
}

std::string reply_script(const CallReply& reply, std::uint32_t callback_id,
                         std::uint32_t error_id) {
  switch (reply.kind) {
    case CallReply::Kind::JsonSuccess: {
      const std::string& text = reply.json;
      // Only objects and arrays over the limit are wrapped. A 20000-byte object goes through
      // JSON.parse, but a 20000-byte string stays literal because its first character is a quote.
      // `front()` is safe because the size test has already made the text nonempty.
      if (text.size() > kPlainJsonReplyLimit && (text.front() == '{' || text.front() == '['))
        return run_callback_script(callback_id, json_parse_expression(text));
      return run_callback_script(callback_id, text);
    }
    case CallReply::Kind::BytesSuccess:
      return run_callback_script(callback_id, byte_array_json(reply.bytes));
    case CallReply::Kind::Error:
      return run_callback_script(error_id, error_reply_text(reply.error));
  }
  // Reached only when `reply.kind` holds a value outside the enumerators.
  return run_callback_script(error_id, quoted_text("unknown reply kind"));
}

std::string channel_fetch_script(std::uint32_t callback_id, std::uint32_t data_id) {
  std::string script = "window.__ORVANE_INTERNALS__.invoke('";
  script += kChannelFetchCommand;
  script += "', null, { headers: { '";
  script += kChannelIdHeader;
  script += "': '";
  script += std::to_string(data_id);
  script += "' } }).then((response) => window.__ORVANE_INTERNALS__.runCallback(";
  script += std::to_string(callback_id);
  script += ", response)).catch(console.error)";
  return script;
}

std::string console_error_script(std::string_view text) {
  return "console.error(" + quoted_text(text) + ")";
}

}  // namespace zorvik
