/*
 * Compiles a glob into a token list of literals, single-character wildcards, runs and code-point
 * range sets. matches then steps a set of token positions over the text's decoded code points. An
 * empty token list matches only empty text.
 */
#include "common/text/glob.h"

#include <algorithm>

#include "common/text/utf8.h"

namespace zorvik {

Expected<GlobPattern> GlobPattern::compile(std::string_view pattern) {
  const std::vector<char32_t> cps = decode_utf8_lossy(pattern);
  GlobPattern glob;
  std::size_t i = 0;
  auto take_char = [&](char32_t& c) -> bool {
    if (i >= cps.size())
      return false;
    if (cps[i] == U'\\') {
      if (++i >= cps.size())
        return false;
    }
    c = cps[i++];
    return true;
  };
  while (i < cps.size()) {
    const char32_t c = cps[i];
    if (c == U'*') {
      ++i;
      // Adjacent stars collapse: "a**b" compiles to the same three tokens as "a*b".
      if (glob.tokens_.empty() || glob.tokens_.back().kind != Token::Kind::AnyRun)
        glob.tokens_.emplace_back(Token::Kind::AnyRun);
    } else if (c == U'?') {
      ++i;
      glob.tokens_.emplace_back(Token::Kind::AnyOne);
    } else if (c == U'[') {
      ++i;
      Token set{Token::Kind::Set};
      if (i < cps.size() && cps[i] == U'!') {
        set.negated = true;
        ++i;
      }
      bool first = true;
      while (true) {
        if (i >= cps.size())
          return make_error("glob pattern has an unclosed '['");
        // A ']' right after '[' or '[!' is a member, so "[]a]" holds ']' and 'a'.
        if (cps[i] == U']' && !first) {
          ++i;
          break;
        }
        first = false;
        char32_t low, high;
        if (!take_char(low))
          return make_error("glob pattern ends inside a set");
        high = low;
        // A '-' just before ']' is literal: "[a-]" holds 'a' and '-'.
        if (i + 1 < cps.size() && cps[i] == U'-' && cps[i + 1] != U']') {
          ++i;
          if (!take_char(high))
            return make_error("glob pattern ends inside a set");
          if (high < low)
            return make_error("glob pattern has a reversed range");
        }
        set.ranges.push_back({low, high});
      }
      glob.tokens_.push_back(std::move(set));
    } else {
      char32_t literal;
      if (!take_char(literal))
        return make_error("glob pattern ends with '\\'");
      glob.tokens_.emplace_back(Token::Kind::Literal, literal);
    }
  }
  return glob;
}

bool GlobPattern::accepts(const Token& token, char32_t c) const {
  switch (token.kind) {
    case Token::Kind::Literal:
      return c == token.literal;
    case Token::Kind::AnyOne:
    case Token::Kind::AnyRun:
      return true;
    case Token::Kind::Set: {
      bool in = false;
      for (const Range& r : token.ranges)
        if (c >= r.first && c <= r.last)
          in = true;
      // Negation flips membership, so "[!a-z]" accepts any code point outside a to z.
      return in != token.negated;
    }
  }
  return false;
}

bool GlobPattern::matches(std::string_view text) const {
  // Simulates the pattern as a set of states; state k means "tokens before k are matched".
  const std::size_t n = tokens_.size();
  std::vector<char> states(n + 1, 0), next(n + 1, 0);
  // A run may match nothing, so a live state just before a run also makes the state after it live.
  auto close = [&](std::vector<char>& s) {
    for (std::size_t k = 0; k < n; ++k)
      if (s[k] && tokens_[k].kind == Token::Kind::AnyRun)
        s[k + 1] = 1;
  };
  states[0] = 1;
  close(states);
  for (char32_t c : decode_utf8_lossy(text)) {
    std::fill(next.begin(), next.end(), 0);
    bool any = false;
    for (std::size_t k = 0; k < n; ++k) {
      if (!states[k] || !accepts(tokens_[k], c))
        continue;
      any = true;
      // A run consumes the character and stays at its own position; every other token advances
      // one.
      if (tokens_[k].kind == Token::Kind::AnyRun)
        next[k] = 1;
      else
        next[k + 1] = 1;
    }
    if (!any)
      return false;
    close(next);
    states.swap(next);
  }
  // For "a*b" on "axb": {0} takes 'a' to {1}, which closes to {1,2}; 'x' keeps {1,2}; 'b' gives
  // {1,2,3}, and state 3 is set, so the text matches.
  return states[n] != 0;
}

}  // namespace zorvik
