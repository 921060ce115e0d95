#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/system/expected.h"

// The URL Pattern Standard's tokenizer, its pattern-string parser (a component's pattern text to
// a list of parts) and the reverse, the canonical pattern string of a part list. Anchors name the
// sections of https://urlpattern.spec.whatwg.org/.

namespace zorvik::url_pattern {

// #tokens
enum class TokenType {
  kOpen,
  kClose,
  kRegexp,
  kName,
  kChar,
  kEscapedChar,
  kOtherModifier,
  kAsterisk,
  kEnd,
  kInvalidChar,
};

struct Token {
  TokenType type;
  std::size_t index;  // in code points of the input
  std::string value;  // UTF-8
};

// #tokenize-policy: strict refuses what lenient turns into "invalid-char" tokens.
enum class TokenizePolicy { kStrict, kLenient };

// #tokenize. The input is in code points; values come out as UTF-8.
Expected<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy);

std::string code_points_to_utf8(std::u32string_view code_points);

// #is-a-valid-name-code-point
bool is_valid_name_code_point(char32_t c, bool first);

// #part
enum class PartType { kFixedText, kRegexp, kSegmentWildcard, kFullWildcard };
enum class Modifier { kNone, kOptional, kZeroOrMore, kOneOrMore };

struct Part {
  PartType type;
  std::string value;  // fixed text, encoded; or the regexp of a "(...)" group
  Modifier modifier = Modifier::kNone;
  std::string name;
  std::string prefix;  // encoded
  std::string suffix;  // encoded
};

// #options: the delimiter of a segment wildcard and the prefix a group takes in, '\0' for none.
struct PatternOptions {
  char delimiter = '\0';
  char prefix = '\0';
};

// A component's canonicalisation, applied to each piece of fixed text.
using EncodingCallback = Expected<std::string> (*)(std::string_view value);

// #parse-a-pattern-string
Expected<std::vector<Part>> parse_pattern_string(std::string_view input, PatternOptions options,
                                                 EncodingCallback encode);

// #generate-a-pattern-string
std::string generate_pattern_string(const std::vector<Part>& parts, PatternOptions options);

// #generate-a-segment-wildcard-regexp
std::string segment_wildcard_regexp(PatternOptions options);

}  // namespace zorvik::url_pattern
