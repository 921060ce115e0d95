#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/url/internal/pattern_parts.h"

namespace zorvik::url_pattern {

// Decides whether a whole component value is in the language of a part list: the language of the
// regular expression that the standard generates from it (#generate-a-regular-expression-and-name-
// list). Only whether it matches is asked, so greedy and lazy repetition are the same here, and
// the value is run through a set of states at once: time is linear in value and pattern, and no
// input backtracks. Canonical fixed text and URL components are ASCII, so bytes are characters.
// Parts of type kRegexp are not accepted: the caller refuses them first.
class PatternMatcher {
 public:
  PatternMatcher() = default;
  PatternMatcher(const std::vector<Part>& parts, PatternOptions options);

  bool matches(std::string_view value) const;

 private:
  enum class Op : std::uint8_t { kByte, kAny, kNotDelimiter, kSplit, kJump, kMatch };
  struct Instruction {
    Op op;
    char byte = '\0';
    std::uint32_t target = 0;  // kJump, and kSplit's first branch
    std::uint32_t other = 0;   // kSplit's second branch
  };

  std::uint32_t emit(Op op, char byte = '\0');
  void literal(std::string_view text);
  template <class Body>
  void repeat(Modifier modifier, Body body);
  void part(const Part& p);

  std::vector<Instruction> program_;
  char delimiter_ = '\0';
};

}  // namespace zorvik::url_pattern
