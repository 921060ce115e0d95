/*
 * Parses media type text into a lower-cased type and subtype and a list of token-named parameters.
 * It trims HTTP whitespace, splits at the first '/', cuts the subtype at the first ';', then reads
 * each name=value pair in turn. Values may be quoted with backslash escapes. Malformed, empty or
 * repeated parameters are dropped rather than failing the parse.
 */
#include "common/text/media_type.h"

#include "common/text/ascii.h"

namespace zorvik {

namespace {

bool is_http_whitespace(char c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
    return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

bool is_token(std::string_view s) {
  if (s.empty())
    return false;
  for (char c : s)
    if (!is_token_char(c))
      return false;
  return true;
}

// Allows tab and every byte from 0x20 up except DEL, so bytes of 0x80 and above pass.
bool is_quoted_string_token(std::string_view s) {
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (!(b == 0x09 || (b >= 0x20 && b != 0x7F)))
      return false;
  }
  return true;
}

std::string_view trim_trailing(std::string_view s) {
  while (!s.empty() && is_http_whitespace(s.back()))
    s.remove_suffix(1);
  return s;
}

// The standard's "collect an HTTP quoted string" with the extract-value flag; `pos` is at '"'.
std::string collect_quoted(std::string_view in, std::size_t& pos) {
  std::string value;
  ++pos;
  while (true) {
    while (pos < in.size() && in[pos] != '"' && in[pos] != '\\')
      value += in[pos++];
    if (pos >= in.size())
      break;
    const char quote_or_backslash = in[pos++];
    // A backslash takes the next character literally; a backslash at the very end of the text is
    // kept as itself.
    if (quote_or_backslash == '\\') {
      if (pos >= in.size()) {
        value += '\\';
        break;
      }
      value += in[pos++];
    } else {
      break;
    }
  }
  return value;
}

}  // namespace

Expected<MediaType> MediaType::parse(std::string_view text) {
  while (!text.empty() && is_http_whitespace(text.front()))
    text.remove_prefix(1);
  text = trim_trailing(text);

  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos)
    return make_error("media type has no subtype");
  const std::string_view type = text.substr(0, slash);
  if (!is_token(type))
    return make_error("media type has an invalid type");

  std::size_t pos = slash + 1;
  const std::size_t semicolon = text.find(';', pos);
  // With no ';', semicolon - pos wraps around and substr clamps to the end: for "text/html" pos is
  // 5 and the subtype is "html".
  const std::string_view subtype = trim_trailing(text.substr(pos, semicolon - pos));
  if (!is_token(subtype))
    return make_error("media type has an invalid subtype");

  MediaType result{ascii_lower(type), ascii_lower(subtype), {}};
  pos = semicolon == std::string_view::npos ? text.size() : semicolon;

  while (pos < text.size()) {
    ++pos;  // past ';'
    while (pos < text.size() && is_http_whitespace(text[pos]))
      ++pos;
    std::size_t end = pos;
    while (end < text.size() && text[end] != ';' && text[end] != '=')
      ++end;
    std::string name = ascii_lower(text.substr(pos, end - pos));
    pos = end;
    if (pos < text.size()) {
      // A name with no '=' is skipped, so "text/plain;flag;charset=x" keeps only charset.
      if (text[pos] == ';')
        continue;
      ++pos;  // past '='
    }
    if (pos >= text.size())
      break;

    std::string value;
    if (text[pos] == '"') {
      value = collect_quoted(text, pos);
      // Anything after the closing quote, up to the next ';', is discarded.
      while (pos < text.size() && text[pos] != ';')
        ++pos;
    } else {
      end = pos;
      while (end < text.size() && text[end] != ';')
        ++end;
      value = std::string(trim_trailing(text.substr(pos, end - pos)));
      pos = end;
      // An empty unquoted value drops the parameter, though a quoted empty value, as in x="", is
      // kept.
      if (value.empty())
        continue;
    }
    // Names are not trimmed, so "charset =x" yields "charset ", which fails is_token and is
    // dropped; a repeated name keeps its first value.
    if (is_token(name) && is_quoted_string_token(value) && !result.parameter(name))
      result.parameters.emplace_back(std::move(name), std::move(value));
  }
  return result;
}

std::optional<std::string_view> MediaType::parameter(std::string_view name) const {
  for (const auto& [n, v] : parameters)
    if (n == name)
      return std::string_view(v);
  return std::nullopt;
}

}  // namespace zorvik
