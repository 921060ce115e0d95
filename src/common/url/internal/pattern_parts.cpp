/*
 * Turns a component's pattern text into parts and back. parse_pattern_string decodes the UTF-8
 * lossily and runs Tokenizer in strict mode. PatternParser then walks the tokens: it builds up
 * adjacent fixed text in a pending buffer and flushes it as a part before each group, and it
 * passes all fixed text, prefixes and suffixes through the component's encoding callback.
 * generate_pattern_string renders a part list back as pattern text. It adds braces, explicit
 * regexps and backslashes wherever a plainer form would be read back as a different part list.
 */
#include "common/url/internal/pattern_parts.h"

#include <optional>

#include "common/text/ascii.h"
#include "common/text/utf8.h"
#include "common/url/internal/unicode_tables.h"

namespace zorvik::url_pattern {
namespace {

bool is_ascii(char32_t c) {
  return c < 0x80;
}

// #tokenizer
class Tokenizer {
 public:
  // input_ is a view; the caller's code points must outlive run().
  Tokenizer(std::u32string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  Expected<std::vector<Token>> run();

 private:
  // #add-a-token
  void add_token(TokenType type, std::size_t next, std::size_t value_position,
                 std::size_t value_length) {
    // A token's index is where index_ stood when the token began. Its value is the code-point
    // range [value_position, value_position + value_length) as UTF-8, and index_ then jumps to
    // next.
    tokens_.push_back(
        {type, index_, code_points_to_utf8(input_.substr(value_position, value_length))});
    index_ = next;
  }
  // #add-a-token-with-default-length
  void add_token(TokenType type, std::size_t next, std::size_t value_position) {
    // For example, "\x" at index 4 gives next 6 and value_position 5, so the value is the one code
    // point after the backslash.
    add_token(type, next, value_position, next - value_position);
  }
  // #add-a-token-with-default-position-and-length
  void add_token(TokenType type) { add_token(type, index_ + 1, index_); }

  // #process-a-tokenizing-error
  void tokenizing_error(std::size_t next, std::size_t value_position, const char* what) {
    // Strict mode keeps only the first message and leaves index_ in place, so run() stops at once.
    // Lenient mode emits an invalid-char token over [value_position, next) and moves on.
    if (policy_ == TokenizePolicy::kStrict) {
      if (!error_)
        error_ = what;
      return;
    }
    add_token(TokenType::kInvalidChar, next, value_position);
  }

  void read_name();
  void read_regexp();

  std::u32string_view input_;
  TokenizePolicy policy_;
  std::size_t index_ = 0;
  std::vector<Token> tokens_;
  std::optional<std::string> error_;
};

// The ":" case of #tokenize.
void Tokenizer::read_name() {
  // For example, ":id/" at 0 gives name_start 1; the loop stops at the "/" (position 3), and the
  // name token is "id". The first code point must be an identifier start.
  const std::size_t name_start = index_ + 1;
  std::size_t name_position = name_start;
  while (name_position < input_.size() &&
         is_valid_name_code_point(input_[name_position], name_position == name_start))
    ++name_position;
  if (name_position <= name_start) {
    // With lenient policy, this emits the ":" alone as an invalid-char token and resumes right
    // after it.
    tokenizing_error(name_start, index_, "\":\" is not followed by a group name");
    return;
  }
  add_token(TokenType::kName, name_position, name_start);
}

// The "(" case of #tokenize.
void Tokenizer::read_regexp() {
  static constexpr const char* kMalformed = "a \"(...)\" group is malformed";
  std::size_t depth = 1;
  const std::size_t regexp_start = index_ + 1;
  std::size_t regexp_position = regexp_start;
  while (regexp_position < input_.size()) {
    const char32_t c = input_[regexp_position];
    std::size_t next = regexp_position + 1;
    // A group may not hold non-ASCII code points or start with "?"; so, for example, "(?:a)" is
    // refused at the top level.
    if (!is_ascii(c) || (regexp_position == regexp_start && c == '?')) {
      tokenizing_error(regexp_start, index_, kMalformed);
      return;
    }
    if (c == '\\') {
      if (next >= input_.size() || !is_ascii(input_[next])) {
        tokenizing_error(regexp_start, index_, kMalformed);
        return;
      }
      // An escape consumes the backslash and the ASCII code point after it, so an escaped ")" or
      // "(" never changes depth.
      regexp_position = next + 1;
      continue;
    }
    if (c == ')') {
      if (--depth == 0) {
        // regexp_position ends one past the closing ")".
        regexp_position = next;
        break;
      }
    } else if (c == '(') {
      ++depth;
      // Only non-capturing groups may nest.
      if (next >= input_.size() || input_[next] != '?') {
        tokenizing_error(regexp_start, index_, kMalformed);
        return;
      }
    }
    regexp_position = next;
  }
  // A nonzero depth means the input ended before the group closed; a zero length means "()".
  if (depth != 0 || regexp_position - regexp_start - 1 == 0) {
    tokenizing_error(regexp_start, index_, kMalformed);
    return;
  }
  // The value excludes both parentheses. For example, "(\d+)" at 0 gives regexp_start 1 and an end
  // position of 5, so the length is 5 - 1 - 1 = 3 and the value is "\d+".
  add_token(TokenType::kRegexp, regexp_position, regexp_start, regexp_position - regexp_start - 1);
}

Expected<std::vector<Token>> Tokenizer::run() {
  // Each case advances index_, through add_token or through the lenient error path; a strict error
  // ends the loop instead.
  while (index_ < input_.size() && !error_) {
    switch (input_[index_]) {
      case '*':
        add_token(TokenType::kAsterisk);
        break;
      case '+':
      case '?':
        add_token(TokenType::kOtherModifier);
        break;
      case '\\':
        if (index_ + 1 == input_.size()) {
          tokenizing_error(index_ + 1, index_, "it ends in an unfinished \"\\\" escape");
        } else {
          add_token(TokenType::kEscapedChar, index_ + 2, index_ + 1);
        }
        break;
      case '{':
        add_token(TokenType::kOpen);
        break;
      case '}':
        add_token(TokenType::kClose);
        break;
      case ':':
        read_name();
        break;
      case '(':
        read_regexp();
        break;
      default:
        add_token(TokenType::kChar);
        break;
    }
  }
  if (error_)
    return make_error(*error_);
  // The end token has an empty value, and its index is the input length.
  add_token(TokenType::kEnd, index_, index_);
  return std::move(tokens_);
}

char32_t first_code_point(std::string_view utf8) {
  // Four bytes are enough for one UTF-8 code point; empty text yields '\0'.
  const auto decoded = decode_utf8_lossy(utf8.substr(0, 4));
  return decoded.empty() ? U'\0' : decoded.front();
}

// A "\" before each of `specials`.
std::string escape(std::string_view input, std::string_view specials) {
  std::string out;
  for (char c : input) {
    if (specials.find(c) != std::string_view::npos)
      out += '\\';
    out += c;
  }
  return out;
}

// #escape-a-regexp-string
std::string escape_regexp_string(std::string_view input) {
  return escape(input, ".+*?^${}()[]|/\\");
}

// #escape-a-pattern-string
std::string escape_pattern_string(std::string_view input) {
  return escape(input, "+*?:{}()\\");
}

// #convert-a-modifier-to-a-string
const char* modifier_text(Modifier modifier) {
  switch (modifier) {
    case Modifier::kOptional:
      return "?";
    case Modifier::kZeroOrMore:
      return "*";
    case Modifier::kOneOrMore:
      return "+";
    case Modifier::kNone:
      break;
  }
  return "";
}

// A regexp equal to this text, like one equal to the segment wildcard regexp, is stored as a
// wildcard type rather than as kRegexp.
constexpr std::string_view kFullWildcardRegexp = ".*";

// #pattern-parser
class PatternParser {
 public:
  PatternParser(std::vector<Token> tokens, PatternOptions options, EncodingCallback encode)
      : tokens_(std::move(tokens)),
        options_(options),
        encode_(encode),
        segment_wildcard_regexp_(segment_wildcard_regexp(options)) {}

  Expected<std::vector<Part>> run();

 private:
  // #try-to-consume-a-token
  const Token* try_consume(TokenType type) {
    // Advances only when the type matches. The returned pointer stays valid because tokens_ is
    // never modified after construction.
    if (index_ >= tokens_.size() || tokens_[index_].type != type)
      return nullptr;
    return &tokens_[index_++];
  }
  // #try-to-consume-a-modifier-token
  const Token* try_consume_modifier() {
    const Token* token = try_consume(TokenType::kOtherModifier);
    return token ? token : try_consume(TokenType::kAsterisk);
  }
  // #try-to-consume-a-regexp-or-wildcard-token
  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* token = try_consume(TokenType::kRegexp);
    // A "*" counts as a full wildcard only when no name precedes it; after a name it is left to be
    // read as a modifier, so ":id*" is a named segment wildcard repeated zero or more times.
    if (!name_token && !token)
      token = try_consume(TokenType::kAsterisk);
    return token;
  }
  // #consume-a-required-token
  Expected<void> consume_required(TokenType type);
  // #consume-text
  std::string consume_text() {
    // Concatenates char and escaped-char values until some other token type appears; escapes are
    // already stripped by the tokenizer.
    std::string result;
    while (true) {
      const Token* token = try_consume(TokenType::kChar);
      if (!token)
        token = try_consume(TokenType::kEscapedChar);
      if (!token)
        return result;
      result += token->value;
    }
  }
  // #maybe-add-a-part-from-the-pending-fixed-value
  Expected<void> maybe_add_part_from_pending_fixed_value();
  // #add-a-part
  Expected<void> add_part(std::string prefix, const Token* name_token,
                          const Token* regexp_or_wildcard_token, std::string_view suffix,
                          const Token* modifier_token);
  bool is_duplicate_name(std::string_view name) const {
    for (const Part& part : parts_)
      if (part.name == name)
        return true;
    return false;
  }

  std::vector<Token> tokens_;
  PatternOptions options_;
  EncodingCallback encode_;
  std::string segment_wildcard_regexp_;
  std::vector<Part> parts_;
  std::string pending_fixed_value_;
  std::size_t index_ = 0;
  unsigned next_numeric_name_ = 0;
};

Expected<void> PatternParser::consume_required(TokenType type) {
  if (try_consume(type))
    return {};
  const Token& found = tokens_[index_];
  // For example, "{abc" stops on the end token and reports the unclosed group; a stray "?" before
  // the end reports "\"?\" is out of place".
  if (type == TokenType::kClose)
    return make_error("a \"{\" group is not closed by \"}\"");
  return make_error("\"" + found.value + "\" is out of place");
}

Expected<void> PatternParser::maybe_add_part_from_pending_fixed_value() {
  // If encoding fails, the pending text is kept and the error is returned.
  if (pending_fixed_value_.empty())
    return {};
  auto encoded = encode_(pending_fixed_value_);
  if (!encoded)
    return std::move(encoded).error();
  pending_fixed_value_.clear();
  parts_.push_back({PartType::kFixedText, std::move(*encoded), Modifier::kNone, {}, {}, {}});
  return {};
}

Expected<void> PatternParser::add_part(std::string prefix, const Token* name_token,
                                       const Token* regexp_or_wildcard_token,
                                       std::string_view suffix, const Token* modifier_token) {
  Modifier modifier = Modifier::kNone;
  if (modifier_token) {
    // Any other modifier value, that is "+", maps to kOneOrMore.
    modifier = modifier_token->value == "?"   ? Modifier::kOptional
               : modifier_token->value == "*" ? Modifier::kZeroOrMore
                                              : Modifier::kOneOrMore;
  }
  // A plain "{abc}" adds its text to the pending fixed text, so it parses the same as "abc".
  if (!name_token && !regexp_or_wildcard_token && modifier == Modifier::kNone) {
    pending_fixed_value_ += prefix;
    return {};
  }
  // Flushing first keeps earlier fixed text ahead of this part.
  if (auto added = maybe_add_part_from_pending_fixed_value(); !added)
    return added;
  if (!name_token && !regexp_or_wildcard_token) {
    // A "{...}" group of fixed text with a modifier; consume_text took all of it as the prefix.
    if (prefix.empty())
      return {};
    auto encoded = encode_(prefix);
    if (!encoded)
      return std::move(encoded).error();
    parts_.push_back({PartType::kFixedText, std::move(*encoded), modifier, {}, {}, {}});
    return {};
  }

  std::string regexp_value;
  if (!regexp_or_wildcard_token) {
    regexp_value = segment_wildcard_regexp_;
  } else if (regexp_or_wildcard_token->type == TokenType::kAsterisk) {
    regexp_value = kFullWildcardRegexp;
  } else {
    regexp_value = regexp_or_wildcard_token->value;
  }
  PartType type = PartType::kRegexp;
  // So "(.*)" and "*" give the same part. With delimiter "/", a group whose text is "[^\/]+?"
  // becomes a segment wildcard.
  if (regexp_value == segment_wildcard_regexp_) {
    type = PartType::kSegmentWildcard;
    regexp_value.clear();
  } else if (regexp_value == kFullWildcardRegexp) {
    type = PartType::kFullWildcard;
    regexp_value.clear();
  }

  std::string name;
  if (name_token) {
    name = name_token->value;
  } else {
    // Unnamed groups get "0", "1", … in order of appearance; each name, numeric or not, is checked
    // against every earlier part.
    name = std::to_string(next_numeric_name_++);
  }
  if (is_duplicate_name(name))
    return make_error("the group name \"" + name + "\" is used twice");

  // The prefix and suffix are encoded separately from the wildcard between them.
  auto encoded_prefix = encode_(prefix);
  if (!encoded_prefix)
    return std::move(encoded_prefix).error();
  auto encoded_suffix = encode_(suffix);
  if (!encoded_suffix)
    return std::move(encoded_suffix).error();
  parts_.push_back({type, std::move(regexp_value), modifier, std::move(name),
                    std::move(*encoded_prefix), std::move(*encoded_suffix)});
  return {};
}

Expected<std::vector<Part>> PatternParser::run() {
  while (index_ < tokens_.size()) {
    const Token* char_token = try_consume(TokenType::kChar);
    const Token* name_token = try_consume(TokenType::kName);
    const Token* regexp_or_wildcard_token = try_consume_regexp_or_wildcard(name_token);
    if (name_token || regexp_or_wildcard_token) {
      std::string prefix = char_token ? char_token->value : std::string();
      // A single char before a group becomes its prefix only when it equals options_.prefix. For
      // example, with prefix "/", "/:id" gives a part with prefix "/", while "a:id" gives fixed
      // text "a" and then a part with no prefix.
      if (!prefix.empty() &&
          (options_.prefix == '\0' || prefix != std::string(1, options_.prefix))) {
        pending_fixed_value_ += prefix;
        prefix.clear();
      }
      if (auto added = maybe_add_part_from_pending_fixed_value(); !added)
        return added.error();
      const Token* modifier_token = try_consume_modifier();
      if (auto added =
              add_part(std::move(prefix), name_token, regexp_or_wildcard_token, {}, modifier_token);
          !added)
        return added.error();
      continue;
    }
    // A char not followed by a group, or an escaped char, goes to the pending fixed text.
    const Token* fixed_token = char_token ? char_token : try_consume(TokenType::kEscapedChar);
    if (fixed_token) {
      pending_fixed_value_ += fixed_token->value;
      continue;
    }
    if (try_consume(TokenType::kOpen)) {
      std::string prefix = consume_text();
      name_token = try_consume(TokenType::kName);
      regexp_or_wildcard_token = try_consume_regexp_or_wildcard(name_token);
      const std::string suffix = consume_text();
      if (auto closed = consume_required(TokenType::kClose); !closed)
        return closed.error();
      const Token* modifier_token = try_consume_modifier();
      if (auto added = add_part(std::move(prefix), name_token, regexp_or_wildcard_token, suffix,
                                modifier_token);
          !added)
        return added.error();
      continue;
    }
    // Anything else here must be the end token. For example, in "a?" the "?" lands here and is
    // reported as out of place. After the end token is consumed, index_ equals the token count, so
    // the loop ends.
    if (auto added = maybe_add_part_from_pending_fixed_value(); !added)
      return added.error();
    if (auto ended = consume_required(TokenType::kEnd); !ended)
      return ended.error();
  }
  return std::move(parts_);
}

}  // namespace

std::string code_points_to_utf8(std::u32string_view code_points) {
  std::string out;
  for (char32_t c : code_points)
    append_utf8(c, out);
  return out;
}

bool is_valid_name_code_point(char32_t c, bool first) {
  // JavaScript's IdentifierStart and IdentifierPart.
  if (c == '$' || c == '_')
    return true;
  const auto identifier =
      static_cast<unicode::IdentifierClass>(range_at(unicode::kIdentifierClasses, c).value());
  if (first)
    return identifier == unicode::IdentifierClass::kStart;
  // Past the first position, any identifier class counts, as do the zero-width non-joiner and
  // joiner.
  return identifier != unicode::IdentifierClass::kNone || c == 0x200C || c == 0x200D;
}

Expected<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

std::string segment_wildcard_regexp(PatternOptions options) {
  std::string delimiter;
  // For example, delimiter "/" gives "[^\/]+?", and no delimiter gives "[^]+?".
  if (options.delimiter != '\0')
    delimiter = escape_regexp_string(std::string(1, options.delimiter));
  return "[^" + delimiter + "]+?";
}

Expected<std::vector<Part>> parse_pattern_string(std::string_view input, PatternOptions options,
                                                 EncodingCallback encode) {
  const std::vector<char32_t> code_points = decode_utf8_lossy(input);
  auto tokens = tokenize(std::u32string_view(code_points.data(), code_points.size()),
                         TokenizePolicy::kStrict);
  if (!tokens)
    return std::move(tokens).error();
  return PatternParser(std::move(*tokens), options, encode).run();
}

std::string generate_pattern_string(const std::vector<Part>& parts, PatternOptions options) {
  const std::string prefix_code_point =
      options.prefix == '\0' ? std::string() : std::string(1, options.prefix);
  std::string result;
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const Part& part = parts[index];
    const Part* previous = index > 0 ? &parts[index - 1] : nullptr;
    const Part* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
    if (part.type == PartType::kFixedText) {
      if (part.modifier == Modifier::kNone) {
        // Fixed text without a modifier is written bare; with one, it is wrapped in braces so that
        // the modifier covers the whole text.
        result += escape_pattern_string(part.value);
      } else {
        result.append("{").append(escape_pattern_string(part.value)).append("}");
        result += modifier_text(part.modifier);
      }
      continue;
    }
    // Auto-assigned names start with a digit and are not written out; other names are written as
    // ":name".
    const bool custom_name = !is_ascii_digit(part.name.front());
    bool needs_grouping =
        !part.suffix.empty() || (!part.prefix.empty() && part.prefix != prefix_code_point);
    // A bare ":id" followed by fixed text "x" would be read back as ":idx", and followed by an
    // unnamed part written as "(…)" it would take that regexp. Either way, braces are needed.
    if (!needs_grouping && custom_name && part.type == PartType::kSegmentWildcard &&
        part.modifier == Modifier::kNone && next && next->prefix.empty() && next->suffix.empty()) {
      // A following name character would be read as part of this name.
      if (next->type == PartType::kFixedText) {
        needs_grouping =
            !next->value.empty() && is_valid_name_code_point(first_code_point(next->value), false);
      } else {
        needs_grouping = is_ascii_digit(next->name.front());
      }
    }
    // For example, fixed text "a/" followed by a part with no prefix would give "a/:id", which
    // reads the "/" back as the prefix; "a/{:id}" does not.
    if (!needs_grouping && part.prefix.empty() && previous &&
        previous->type == PartType::kFixedText && !previous->value.empty() &&
        !prefix_code_point.empty() && previous->value.back() == options.prefix)
      needs_grouping = true;

    if (needs_grouping)
      result += '{';
    result += escape_pattern_string(part.prefix);
    if (custom_name)
      result += ":" + part.name;
    if (part.type == PartType::kRegexp) {
      result += "(" + part.value + ")";
    } else if (part.type == PartType::kSegmentWildcard && !custom_name) {
      result.append("(").append(segment_wildcard_regexp(options)).append(")");
    } else if (part.type == PartType::kFullWildcard) {
      // A bare "*" after a non-fixed part with no modifier would be read as that part's modifier
      // (":id*"), so "(.*)" is written instead. A named full wildcard also always takes "(.*)".
      if (!custom_name &&
          (!previous || previous->type == PartType::kFixedText ||
           previous->modifier != Modifier::kNone || needs_grouping || !part.prefix.empty())) {
        result += '*';
      } else {
        result.append("(").append(kFullWildcardRegexp).append(")");
      }
    }
    // A suffix that starts with a name character gets a backslash so it does not extend the name,
    // as in "{:id\x}".
    if (part.type == PartType::kSegmentWildcard && custom_name && !part.suffix.empty() &&
        is_valid_name_code_point(first_code_point(part.suffix), false))
      result += '\\';
    result += escape_pattern_string(part.suffix);
    if (needs_grouping)
      result += '}';
    result += modifier_text(part.modifier);
  }
  return result;
}

}  // namespace zorvik::url_pattern
