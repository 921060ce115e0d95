/*
 * Substitutes the two placeholder forms in page-script templates in one left-to-right scan. At
 * each "__" the scan checks for the JSON or raw prefix and a name closed by "__". It then appends
 * the text before the placeholder and the looked-up value, with JSON values going through
 * embed_json and raw ones inserted verbatim. A missing value stops the fill with an error naming
 * the placeholder.
 */
#include "bridge/script_template.h"

#include "bridge/json_text.h"

namespace zorvik {
namespace {

constexpr std::string_view kJsonPrefix = "__TEMPLATE_";
constexpr std::string_view kRawPrefix = "__RAW_";
constexpr std::string_view kEnd = "__";

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Length of a placeholder name at the start of `rest`, ended by "__"; 0 when there is none.
// Names hold single underscores only, so the first "__" ends the name.
std::size_t name_length(std::string_view rest) {
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // The first "__" ends the name, so "__RAW_a__b__" names "a" and leaves "b__" as plain text.
    if (rest.substr(i, kEnd.size()) == kEnd)
      return i;
    if (!is_name_char(rest[i]))
      return 0;
  }
  // Running out of text before any "__" means the name is unterminated, so it is not a
  // placeholder.
  return 0;
}

}  // namespace

std::string embed_json(const nlohmann::json& value) {
  // Invalid UTF-8 in a text becomes U+FFFD rather than an exception.
  return json_parse_expression(json_text_replacing(value));
}

Expected<std::string> fill_template(std::string_view text, const TemplateValues& values) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t next = text.find("__", pos);
    if (next == std::string_view::npos)
      break;
    const std::string_view rest = text.substr(next);
    const bool is_json = rest.starts_with(kJsonPrefix);
    const bool is_raw = !is_json && rest.starts_with(kRawPrefix);
    if (!is_json && !is_raw) {
      // This is not a placeholder, so only the first underscore is copied and the scan resumes one
      // character later. In "___TEMPLATE_x__" the leading underscore is kept and the placeholder
      // starting at the second one is still found.
      out.append(text.substr(pos, next + 1 - pos));
      pos = next + 1;
      continue;
    }
    const std::size_t prefix = is_json ? kJsonPrefix.size() : kRawPrefix.size();
    const std::size_t length = name_length(rest.substr(prefix));
    // An empty or unterminated name, such as "__TEMPLATE___", is also left as ordinary text.
    if (length == 0) {
      out.append(text.substr(pos, next + 1 - pos));
      pos = next + 1;
      continue;
    }
    const std::string_view name = rest.substr(prefix, length);
    out.append(text.substr(pos, next - pos));
    if (is_json) {
      const auto found = values.json.find(name);
      if (found == values.json.end())
        return make_error("no value for __TEMPLATE_" + std::string(name) + "__");
      out += embed_json(found->second);
    } else {
      const auto found = values.raw.find(name);
      if (found == values.raw.end())
        return make_error("no value for __RAW_" + std::string(name) + "__");
      out += found->second;
    }
    // Moves past the closing "__". For "__RAW_ab__" this is prefix 6 + name 2 + end 2 = 10
    // characters from `next`.
    pos = next + prefix + length + kEnd.size();
  }
  // The text after the last placeholder, or the whole text when there is none, is copied
  // unchanged.
  out.append(text.substr(pos));
  return out;
}

}  // namespace zorvik
