#include "common/url/url_pattern.h"

#include <algorithm>

namespace zorvik {

namespace {

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

bool is_port_text(std::string_view s) {
  if (s == "*")
    return true;
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Index of the first of `stops` outside a "\" escape, or npos.
std::size_t find_unescaped(std::string_view s, std::string_view stops, std::size_t from = 0) {
  for (std::size_t i = from; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
      continue;
    }
    if (stops.find(s[i]) != std::string_view::npos)
      return i;
  }
  return std::string_view::npos;
}

std::size_t rfind_unescaped(std::string_view s, char stop) {
  std::size_t found = std::string_view::npos;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
      continue;
    }
    if (s[i] == stop)
      found = i;
  }
  return found;
}

}  // namespace

Expected<UrlPattern::ComponentMatcher> UrlPattern::compile(std::string_view text, Component c) {
  ComponentMatcher m;
  m.separator = c == kPathname ? '/' : c == kHostname ? '.' : 0;
  const bool fold_case = c == kProtocol || c == kHostname;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (ch == '\\') {
      if (++i >= text.size())
        return make_error("URL pattern ends with '\\'");
      ch = text[i];
    } else if (ch == '*') {
      m.tokens.emplace_back(Token::Kind::AnyRun);
      continue;
    } else if (ch == ':') {
      std::size_t end = i + 1;
      while (end < text.size() && is_name_char(text[end]))
        ++end;
      if (end == i + 1)
        return make_error("URL pattern has ':' without a group name");
      m.tokens.emplace_back(Token::Kind::SegmentFirst);
      m.tokens.emplace_back(Token::Kind::SegmentRest);
      i = end - 1;
      continue;
    } else if (ch == '(' || ch == ')' || ch == '{' || ch == '}' || ch == '+' || ch == '?') {
      return make_error(std::string("URL pattern syntax '") + ch + "' is not supported");
    }
    if (fold_case && ch >= 'A' && ch <= 'Z')
      ch = static_cast<char>(ch + 32);
    m.tokens.emplace_back(Token::Kind::Char, ch);
  }
  return m;
}

bool UrlPattern::ComponentMatcher::matches(std::string_view value) const {
  // Set-of-states simulation: state k means "tokens before k are matched"; AnyRun and
  // SegmentRest may match nothing.
  const std::size_t n = tokens.size();
  std::vector<char> states(n + 1, 0), next(n + 1, 0);
  auto close = [&](std::vector<char>& s) {
    for (std::size_t k = 0; k < n; ++k)
      if (s[k] &&
          (tokens[k].kind == Token::Kind::AnyRun || tokens[k].kind == Token::Kind::SegmentRest))
        s[k + 1] = 1;
  };
  states[0] = 1;
  close(states);
  for (char ch : value) {
    std::fill(next.begin(), next.end(), 0);
    bool any = false;
    for (std::size_t k = 0; k < n; ++k) {
      if (!states[k])
        continue;
      const Token& t = tokens[k];
      switch (t.kind) {
        case Token::Kind::Char:
          if (ch == t.c)
            next[k + 1] = any = 1;
          break;
        case Token::Kind::AnyRun:
          next[k] = any = 1;
          break;
        case Token::Kind::SegmentFirst:
          if (separator == 0 || ch != separator)
            next[k + 1] = any = 1;
          break;
        case Token::Kind::SegmentRest:
          if (separator == 0 || ch != separator)
            next[k] = any = 1;
          break;
      }
    }
    if (!any)
      return false;
    close(next);
    states.swap(next);
  }
  return states[n] != 0;
}

Expected<UrlPattern> UrlPattern::parse(std::string_view input) {
  // After a group, "?", "+" and "*" would be modifiers, which this subset does not have; a
  // "?" there must not be taken for the start of the search.
  bool after_group = false;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const char c = input[i];
    if (c == '\\') {
      ++i;
      after_group = false;
    } else if (c == ':' && i + 1 < input.size() && is_name_char(input[i + 1])) {
      while (i + 1 < input.size() && is_name_char(input[i + 1]))
        ++i;
      after_group = true;
    } else if (after_group && (c == '?' || c == '+' || c == '*')) {
      return make_error("URL pattern modifiers are not supported");
    } else {
      after_group = c == '*';
    }
  }

  UrlPattern pattern;
  std::array<bool, kComponentCount> given{};
  auto set = [&](Component c, std::string_view text) {
    pattern.texts_[c] = std::string(text);
    given[c] = true;
  };

  const std::size_t scheme_end = input.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0)
    return make_error("URL pattern needs a scheme followed by \"://\"");
  set(kProtocol, input.substr(0, scheme_end));
  std::string_view rest = input.substr(scheme_end + 3);

  const std::size_t authority_end = find_unescaped(rest, "/?#");
  std::string_view authority = rest.substr(0, authority_end);
  rest = authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);

  const std::size_t at = rfind_unescaped(authority, '@');
  if (at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    const std::size_t colon = find_unescaped(userinfo, ":");
    set(kUsername, userinfo.substr(0, colon));
    if (colon != std::string_view::npos)
      set(kPassword, userinfo.substr(colon + 1));
    authority = authority.substr(at + 1);
  }
  std::size_t port_colon = std::string_view::npos;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos)
      return make_error("URL pattern has an unclosed '['");
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':')
        return make_error("URL pattern has text after ']'");
      port_colon = close + 1;
    }
  } else {
    const std::size_t colon = rfind_unescaped(authority, ':');
    if (colon != std::string_view::npos && is_port_text(authority.substr(colon + 1)))
      port_colon = colon;
  }
  set(kHostname, authority.substr(0, port_colon));
  if (port_colon != std::string_view::npos)
    set(kPort, authority.substr(port_colon + 1));

  if (!rest.empty()) {
    const std::size_t query = find_unescaped(rest, "?#");
    set(kPathname, rest.substr(0, query));
    rest = query == std::string_view::npos ? std::string_view{} : rest.substr(query);
    if (!given[kPort])
      set(kPort, "");
  }
  if (!rest.empty() && rest.front() == '?') {
    const std::size_t hash = find_unescaped(rest, "#");
    set(kSearch, rest.substr(1, hash == std::string_view::npos ? hash : hash - 1));
    rest = hash == std::string_view::npos ? std::string_view{} : rest.substr(hash);
  }
  if (!rest.empty())
    set(kHash, rest.substr(1));

  for (std::size_t c = 0; c < kComponentCount; ++c) {
    if (!given[c])
      pattern.texts_[c].assign(1, '*');
    auto matcher = compile(pattern.texts_[c], static_cast<Component>(c));
    if (!matcher)
      return std::move(matcher).error();
    pattern.matchers_[c] = std::move(*matcher);
  }
  return pattern;
}

bool UrlPattern::matches(const Url& url) const {
  const std::string port = url.port() ? std::to_string(*url.port()) : std::string();
  const std::array<std::string_view, kComponentCount> values{
      url.scheme(),
      url.username(),
      url.password(),
      url.host(),
      port,
      url.pathname(),
      url.query().value_or(std::string_view{}),
      url.fragment().value_or(std::string_view{})};
  for (std::size_t c = 0; c < kComponentCount; ++c)
    if (!matchers_[c].matches(values[c]))
      return false;
  return true;
}

}  // namespace zorvik
