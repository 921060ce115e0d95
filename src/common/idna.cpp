/*
 * Turns a host into its lowercase ASCII form, refusing any byte at or above 0x80 instead of
 * converting it. Each dot-separated label that starts with "xn--" must decode as Punycode to a
 * non-empty label holding at least one code point at or above 0x80. The whole host must then be
 * non-empty and free of forbidden code points.
 */
#include "common/idna.h"

#include "common/punycode.h"

namespace zorvik {
namespace {

bool is_forbidden_domain_code_point(unsigned char c) {
  // Every control byte, the space and DEL are forbidden, along with the punctuation below.
  if (c <= 0x20 || c == 0x7f)
    return true;
  switch (c) {
    case '#':
    case '%':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

}  // namespace

Expected<std::string> domain_to_ascii(std::string_view domain) {
  std::string out;
  out.reserve(domain.size());
  for (char c : domain) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 0x80)
      return make_error("non-ASCII domain names are not supported");
    out += static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
  }
  std::size_t start = 0;
  // The <= also visits the empty label after a trailing dot: for "a." the second pass has start 2,
  // equal to the size, and takes "" as its label.
  while (start <= out.size()) {
    std::size_t end = out.find('.', start);
    if (end == std::string::npos)
      end = out.size();
    std::string_view label = std::string_view(out).substr(start, end - start);
    if (label.starts_with("xn--")) {
      auto decoded = punycode_decode(label.substr(4));
      if (!decoded)
        return make_error("invalid Punycode label in domain");
      bool all_ascii = true;
      for (char32_t c : *decoded)
        all_ascii = all_ascii && c < 0x80;
      if (decoded->empty() || all_ascii)
        return make_error("invalid Punycode label in domain");
    }
    start = end + 1;
  }
  if (out.empty())
    return make_error("empty host");
  for (char c : out) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
      return make_error("forbidden code point in host");
    }
  }
  return out;
}

}  // namespace zorvik
