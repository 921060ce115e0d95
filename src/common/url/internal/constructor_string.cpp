/*
 * Splits a URL pattern constructor string into eight component texts: the input is decoded to code
 * points and tokenized leniently, and ConstructorStringParser walks the tokens as a state machine.
 * The parser remembers the token where the current component began, and each change_state cuts the
 * input from that token's index up to the current token's index into result_. Rewinding goes back
 * to that start, so a guessed state such as kInit or kAuthority can be read again once the real
 * delimiter is known. Group tokens raise a depth counter, and delimiters inside a group are
 * ignored.
 */
#include "common/url/internal/constructor_string.h"

#include <vector>

#include "common/text/utf8.h"
#include "common/url/internal/pattern_parts.h"

namespace zorvik::url_pattern {
namespace {

// #constructor-string-parser-state. The states that read a component come first, in the order
// of ComponentTexts.
enum class State {
  kProtocol,
  kUsername,
  kPassword,
  kHostname,
  kPort,
  kPathname,
  kSearch,
  kHash,
  // kInit, kAuthority and kDone read no component of their own and come after kHash, so the state_
  // <= kHash test in change_state skips them.
  kInit,
  kAuthority,
  kDone,
};

// Indexes result_ with the same numbers as the first eight States.
enum Field { kProtocol, kUsername, kPassword, kHostname, kPort, kPathname, kSearch, kHash };

bool is_one_of(State state, std::initializer_list<State> states) {
  for (State s : states)
    if (s == state)
      return true;
  return false;
}

class ConstructorStringParser {
 public:
  // Only a view of input_ is kept and token indices point into it, so the code points must outlive
  // the parser.
  ConstructorStringParser(std::u32string_view input, std::vector<Token> tokens,
                          ProtocolMatchesSpecialScheme special)
      : input_(input), tokens_(std::move(tokens)), special_(special) {}

  Expected<ComponentTexts> run();

 private:
  // #get-a-safe-token
  const Token& safe_token(std::size_t index) const {
    // Past the end this reads the last token, so tokens_ must not be empty.
    return index < tokens_.size() ? tokens_[index] : tokens_.back();
  }
  // #is-a-non-special-pattern-char: escaped and invalid characters still delimit here.
  bool is_non_special_pattern_char(std::size_t index, std::string_view value) const {
    const Token& token = safe_token(index);
    return token.value == value &&
           (token.type == TokenType::kChar || token.type == TokenType::kEscapedChar ||
            token.type == TokenType::kInvalidChar);
  }
  bool is_at(std::string_view value) const {
    return is_non_special_pattern_char(token_index_, value);
  }
  // #next-is-authority-slashes
  bool next_is_authority_slashes() const {
    return is_non_special_pattern_char(token_index_ + 1, "/") &&
           is_non_special_pattern_char(token_index_ + 2, "/");
  }
  // #is-a-search-prefix: "?" after a group, a regexp or "*" is a modifier.
  bool is_search_prefix() const {
    if (is_at("?"))
      return true;
    // A "?" of any other token type is a prefix only when the token before it cannot take a
    // modifier.
    if (tokens_[token_index_].value != "?")
      return false;
    if (token_index_ == 0)
      return true;
    const TokenType previous = safe_token(token_index_ - 1).type;
    return previous != TokenType::kName && previous != TokenType::kRegexp &&
           previous != TokenType::kClose && previous != TokenType::kAsterisk;
  }
  bool is_group_open() const { return tokens_[token_index_].type == TokenType::kOpen; }
  bool is_group_close() const { return tokens_[token_index_].type == TokenType::kClose; }

  // #make-a-component-string
  std::string make_component_string() const {
    const std::size_t start = safe_token(component_start_).index;
    const std::size_t end = tokens_[token_index_].index;
    return code_points_to_utf8(input_.substr(start, end - start));
  }
  // #rewind
  void rewind() {
    token_index_ = component_start_;
    // Zero, so the step at the end of run()'s loop reads the token at component_start_ itself and
    // not the one after it.
    token_increment_ = 0;
  }
  // #rewind-and-set-state
  void rewind_and_set_state(State state) {
    rewind();
    state_ = state;
  }
  // #change-state
  void change_state(State new_state, std::size_t skip);
  // #compute-protocol-matches-a-special-scheme-flag
  Expected<void> compute_protocol_matches_special_scheme();

  std::u32string_view input_;
  std::vector<Token> tokens_;
  ProtocolMatchesSpecialScheme special_;
  ComponentTexts result_;
  std::size_t component_start_ = 0;
  std::size_t token_index_ = 0;
  std::size_t token_increment_ = 1;
  std::size_t group_depth_ = 0;
  std::ptrdiff_t hostname_ipv6_bracket_depth_ = 0;  // below 0 after a stray "]"
  bool protocol_matches_special_scheme_ = false;
  State state_ = State::kInit;
};

void ConstructorStringParser::change_state(State new_state, std::size_t skip) {
  // Only the eight reading states own a slot, so leaving kInit or kAuthority stores nothing.
  if (state_ <= State::kHash)
    result_[static_cast<std::size_t>(state_)] = make_component_string();
  if (state_ != State::kInit && new_state != State::kDone) {
    // Components between the ones given take the value the string implies for them.
    const bool before_hostname = is_one_of(
        state_, {State::kProtocol, State::kAuthority, State::kUsername, State::kPassword});
    const bool before_pathname =
        before_hostname || is_one_of(state_, {State::kHostname, State::kPort});
    if (before_hostname &&
        is_one_of(new_state, {State::kPort, State::kPathname, State::kSearch, State::kHash}) &&
        !result_[kHostname])
      result_[kHostname] = "";
    if (before_pathname && is_one_of(new_state, {State::kSearch, State::kHash}) &&
        !result_[kPathname])
      result_[kPathname] = protocol_matches_special_scheme_ ? "/" : "";
    // Going straight to the hash from any state up to the pathname leaves the search empty rather
    // than absent.
    if ((before_pathname || state_ == State::kPathname) && new_state == State::kHash &&
        !result_[kSearch])
      result_[kSearch] = "";
  }
  state_ = new_state;
  token_index_ += skip;
  // skip has already moved past the delimiter, so the new component starts at the token after it;
  // with skip 0 the delimiter, such as "/", opens the new component.
  component_start_ = token_index_;
  token_increment_ = 0;
}

Expected<void> ConstructorStringParser::compute_protocol_matches_special_scheme() {
  // The callback gets the protocol text gathered so far, and its error ends the whole parse.
  auto special = special_(make_component_string());
  if (!special)
    return std::move(special).error();
  protocol_matches_special_scheme_ = *special;
  return {};
}

Expected<ComponentTexts> ConstructorStringParser::run() {
  while (token_index_ < tokens_.size()) {
    // Reset on each pass; rewind and change_state set it to 0 when the next pass must read a
    // chosen token.
    token_increment_ = 1;
    if (tokens_[token_index_].type == TokenType::kEnd) {
      if (state_ == State::kInit) {
        // No protocol: the whole string is a relative pattern.
        rewind();
        // Example: "#frag" gives the hash "frag", since skip 1 drops the "#".
        if (is_at("#")) {
          change_state(State::kHash, 1);
        } else if (is_search_prefix()) {
          change_state(State::kSearch, 1);
        } else {
          change_state(State::kPathname, 0);
        }
        // The rewind went back to the first token, so all tokens are read again in the chosen
        // state until kEnd finishes with kDone.
        token_index_ += token_increment_;
        continue;
      }
      if (state_ == State::kAuthority) {
        rewind_and_set_state(State::kHostname);
        token_index_ += token_increment_;
        continue;
      }
      change_state(State::kDone, 0);
      break;
    }
    // Opening tokens are counted at any depth; inside a group only a closing token goes on to the
    // state switch.
    if (is_group_open()) {
      ++group_depth_;
      token_index_ += token_increment_;
      continue;
    }
    if (group_depth_ > 0) {
      if (is_group_close()) {
        --group_depth_;
      } else {
        token_index_ += token_increment_;
        continue;
      }
    }
    switch (state_) {
      case State::kInit:
        // A plain ":" means the string has a protocol, so everything before it is read again as
        // protocol text.
        if (is_at(":"))
          rewind_and_set_state(State::kProtocol);
        break;
      case State::kProtocol:
        if (is_at(":")) {
          if (auto computed = compute_protocol_matches_special_scheme(); !computed)
            return computed.error();
          State next_state = State::kPathname;
          std::size_t skip = 1;
          // Two slashes right after ":" are skipped with it; a special protocol goes to the
          // authority even without them, so "https:example.com" still yields the hostname
          // "example.com".
          if (next_is_authority_slashes()) {
            next_state = State::kAuthority;
            skip = 3;
          } else if (protocol_matches_special_scheme_) {
            next_state = State::kAuthority;
          }
          change_state(next_state, skip);
        }
        break;
      case State::kAuthority:
        // The authority state only looks ahead: an "@" shows there is user info, while a path,
        // search or hash start shows there is none, and either way the tokens after the protocol
        // are read again.
        if (is_at("@")) {
          rewind_and_set_state(State::kUsername);
        } else if (is_at("/") || is_search_prefix() || is_at("#")) {
          rewind_and_set_state(State::kHostname);
        }
        break;
      case State::kUsername:
        if (is_at(":")) {
          change_state(State::kPassword, 1);
        } else if (is_at("@")) {
          change_state(State::kHostname, 1);
        }
        break;
      case State::kPassword:
        if (is_at("@"))
          change_state(State::kHostname, 1);
        break;
      case State::kHostname:
        // Colons inside "[...]" belong to an IPv6 literal and start no port; a stray "]" makes the
        // depth negative, which also blocks the port.
        if (is_at("[")) {
          ++hostname_ipv6_bracket_depth_;
        } else if (is_at("]")) {
          --hostname_ipv6_bracket_depth_;
        } else if (is_at(":") && hostname_ipv6_bracket_depth_ == 0) {
          change_state(State::kPort, 1);
        } else if (is_at("/")) {
          // skip 0 keeps the "/" as the pathname's first character.
          change_state(State::kPathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::kSearch, 1);
        } else if (is_at("#")) {
          change_state(State::kHash, 1);
        }
        break;
      case State::kPort:
        if (is_at("/")) {
          change_state(State::kPathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::kSearch, 1);
        } else if (is_at("#")) {
          change_state(State::kHash, 1);
        }
        break;
      case State::kPathname:
        if (is_search_prefix()) {
          change_state(State::kSearch, 1);
        } else if (is_at("#")) {
          change_state(State::kHash, 1);
        }
        break;
      case State::kSearch:
        if (is_at("#"))
          change_state(State::kHash, 1);
        break;
      case State::kHash:
      // The hash runs to the end, and reaching kDone breaks the loop before this case can be used.
      case State::kDone:
        break;
    }
    token_index_ += token_increment_;
  }
  // A hostname without a port means the default port.
  if (result_[kHostname] && !result_[kPort])
    result_[kPort] = "";
  return std::move(result_);
}

}  // namespace

Expected<ComponentTexts> parse_constructor_string(std::string_view input,
                                                  ProtocolMatchesSpecialScheme special) {
  // Ill-formed bytes become U+FFFD instead of failing, and this vector holds the code points that
  // the parser's view refers to while run() works.
  const std::vector<char32_t> code_points = decode_utf8_lossy(input);
  const std::u32string_view view(code_points.data(), code_points.size());
  auto tokens = tokenize(view, TokenizePolicy::kLenient);
  if (!tokens)
    return std::move(tokens).error();
  return ConstructorStringParser(view, std::move(*tokens), special).run();
}

}  // namespace zorvik::url_pattern
