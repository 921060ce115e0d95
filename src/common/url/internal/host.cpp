/*
 * Parses a URL host into its serialised form along one of three paths chosen by parse_url_host.
 * Bracketed input goes to the IPv6 parser and serialiser; an opaque host is checked for forbidden
 * code points and percent-encoded; anything else is percent-decoded, converted by domain_to_ascii
 * and, when its last label looks numeric, parsed again as IPv4. The IPv4 and IPv6 parsers return
 * dotted or bracketed text, or an error naming what was wrong.
 */
#include "common/url/internal/host.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/text/ascii.h"
#include "common/url/internal/host_code_points.h"
#include "common/url/internal/idna.h"
#include "common/url/percent_encoding.h"

namespace zorvik {
namespace {

// Returns at least one part, and a trailing dot leaves an empty last part: "1.2." gives "1", "2",
// "".
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, dot - start));
    start = dot + 1;
  }
}

// Values above 2^32 are clamped: they only ever lead to failure.
constexpr std::uint64_t kTooBig = std::uint64_t{1} << 40;

// Decimal by default, hex after "0x" and octal after a leading 0: "0x1F" gives 31 and "017" gives
// 15, "08" fails, and "0x" alone gives 0.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
  if (s.empty())
    return std::nullopt;
  unsigned radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : s) {
    int d = hex_digit_value(c);
    if (d < 0 || static_cast<unsigned>(d) >= radix)
      return std::nullopt;
    value = value * radix + static_cast<unsigned>(d);
    // Clamping after each digit keeps value * radix far below 64-bit overflow, since at most 2^40
    // * 16 is computed.
    if (value > kTooBig)
      value = kTooBig;
  }
  return value;
}

// Decides whether a host goes to the IPv4 parser: after one trailing dot is dropped, the last
// label must be all digits or parse as a number, so "example.0x10" does and "example.com" does
// not.
bool ends_in_a_number(std::string_view s) {
  auto parts = split_dots(s);
  if (parts.back().empty()) {
    if (parts.size() == 1)
      return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty()) {
    bool all_digits = true;
    for (char c : last)
      all_digits = all_digits && is_ascii_digit(c);
    if (all_digits)
      return true;
  }
  return parse_ipv4_number(last).has_value();
}

Expected<std::string> parse_ipv4(std::string_view s) {
  auto parts = split_dots(s);
  // A single trailing dot is allowed.
  if (parts.back().empty() && parts.size() > 1)
    parts.pop_back();
  if (parts.size() > 4)
    return make_error("IPv4 address with more than four parts");
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n)
      return make_error("IPv4 address part is not a number");
    numbers.push_back(*n);
  }
  // Every part but the last must fit in one byte.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255)
      return make_error("IPv4 address part out of range");
  }
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) {
    return make_error("IPv4 address out of range");
  }
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    address += numbers[i] << (8 * (3 - i));
  }
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xff);
    if (shift > 0)
      out += '.';
  }
  return out;
}

// Pieces fill from the left, compress records the piece index after "::", and the pieces written
// after it are moved to the end once parsing stops.
Expected<std::string> parse_ipv6(std::string_view in) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  auto at = [&](std::size_t i) -> int {
    return i < in.size() ? static_cast<unsigned char>(in[i]) : -1;
  };
  auto bad = [] { return make_error("invalid IPv6 address"); };
  // A leading ":" must be the start of "::".
  if (at(p) == ':') {
    if (at(p + 1) != ':')
      return bad();
    p += 2;
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8)
      return bad();
    if (at(p) == ':') {
      if (compress)
        return bad();
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0, length = 0;
    // At most four hex digits per piece; a fifth is neither "." nor ":" and is refused below.
    while (length < 4 && at(p) != -1 && hex_digit_value(static_cast<char>(at(p))) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_digit_value(static_cast<char>(at(p))));
      ++p;
      ++length;
    }
    // A "." shows that the digits just read begin an embedded IPv4 address, so they are read again
    // as decimal; it needs two free pieces, hence piece > 6 fails.
    if (at(p) == '.') {
      if (length == 0)
        return bad();
      p -= length;
      if (piece > 6)
        return bad();
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return bad();
          }
        }
        if (at(p) == -1 || !is_ascii_digit(static_cast<char>(at(p))))
          return bad();
        while (at(p) != -1 && is_ascii_digit(static_cast<char>(at(p)))) {
          int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return bad();
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255)
            return bad();
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4)
          ++piece;
      }
      if (numbers_seen != 4)
        return bad();
      break;
    } else if (at(p) == ':') {
      ++p;
      // A ":" that ends the input is refused.
      if (at(p) == -1)
        return bad();
    } else if (at(p) != -1) {
      return bad();
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // Moves the pieces after "::" to the end, last first: for "::1", compress is 1 and piece 2, so
    // address[1] swaps with address[7].
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return bad();
  }

  // Serialise, compressing the first longest run of two or more zero pieces.
  std::optional<std::size_t> best;
  // Example: 1:0:0:2:0:0:3:4 compresses the run at index 1 and serialises as [1::2:0:0:3:4].
  std::size_t best_len = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0)
      ++j;
    if (j - i > best_len) {
      best = i;
      best_len = j - i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0)
      continue;
    ignore0 = false;
    if (best == i) {
      // At index 0 both colons are needed, elsewhere the previous piece already wrote one; "1::"
      // comes out as [1::].
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      unsigned d = (address[i] >> shift) & 0xf;
      // Leading zeros are dropped, while shift == 0 keeps one "0" for a zero piece.
      if (d != 0 || started || shift == 0) {
        out += kHex[d];
        started = true;
      }
    }
    if (i != 7)
      out += ':';
  }
  out += ']';
  return out;
}

}  // namespace

Expected<std::string> parse_url_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2)
      return make_error("unclosed IPv6 address");
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  // Opaque hosts keep their case and are only percent-encoded after the forbidden-code-point
  // check.
  if (is_opaque) {
    for (char c : input) {
      if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) {
        return make_error("forbidden code point in host");
      }
    }
    return percent_encode(input, PercentEncodeSet::kC0Control);
  }
  // Percent-decoding comes first, so encoded bytes are converted and checked like the rest; a host
  // that looks numeric but fails IPv4 parsing fails as a whole.
  auto ascii = domain_to_ascii(percent_decode(input));
  if (!ascii)
    return ascii;
  if (ends_in_a_number(*ascii))
    return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace zorvik
