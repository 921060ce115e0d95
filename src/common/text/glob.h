#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/system/expected.h"

namespace zorvik {

// A shell-style glob over labels: "*" any run of characters, "?" one character, "[abc]",
// "[a-z]" and "[!a-z]" sets, "\" quotes the next character. Characters are UTF-8 code points;
// matching is case-sensitive and takes time linear in pattern times text length.
class GlobPattern {
 public:
  static Expected<GlobPattern> compile(std::string_view pattern);
  bool matches(std::string_view text) const;

 private:
  struct Range {
    char32_t first, last;
  };
  struct Token {
    enum class Kind { Literal, AnyOne, AnyRun, Set };
    explicit Token(Kind k, char32_t c = 0) : kind(k), literal(c) {}
    Kind kind;
    char32_t literal = 0;
    bool negated = false;
    std::vector<Range> ranges;
  };
  bool accepts(const Token& token, char32_t c) const;
  std::vector<Token> tokens_;
};

}  // namespace zorvik
