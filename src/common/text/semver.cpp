/*
 * Parses text of the form MAJOR.MINOR.PATCH, optionally followed by -pre-release and +build
 * identifiers, into three 64-bit numbers and two identifier lists; to_string joins them back.
 * parse peels off the build part at the first '+', then the pre-release at the first remaining
 * '-', then reads the three numbers, failing on the first malformed piece.
 */
#include "common/text/semver.h"

#include <limits>

namespace zorvik {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view s) {
  for (char c : s) {
    if (!is_digit(c))
      return false;
  }
  return true;
}

Expected<std::uint64_t> parse_number(std::string_view s, const char* what) {
  if (s.empty() || !all_digits(s)) {
    return make_error(std::string("version ") + what + " is not a number");
  }
  // "0" passes, but "01" is rejected.
  if (s.size() > 1 && s[0] == '0') {
    return make_error(std::string("version ") + what + " has a leading zero");
  }
  std::uint64_t value = 0;
  for (char c : s) {
    auto d = static_cast<std::uint64_t>(c - '0');
    // value * 10 + d fits only if value <= (max - d) / 10, which is checked before multiplying, so
    // "18446744073709551616" fails instead of wrapping.
    if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
      return make_error(std::string("version ") + what + " is too large");
    }
    value = value * 10 + d;
  }
  return value;
}

// Splits dot-separated identifiers; numeric ones may not have leading zeros when `numeric_rule`.
Expected<std::vector<std::string>> parse_identifiers(std::string_view s, bool numeric_rule,
                                                     const char* what) {
  std::vector<std::string> out;
  while (true) {
    std::size_t dot = s.find('.');
    std::string_view id = s.substr(0, dot);
    // Catches "1.0.0-", "1.0.0+" and doubled or trailing dots such as "rc..1".
    if (id.empty())
      return make_error(std::string("empty ") + what + " identifier");
    for (char c : id) {
      if (!is_identifier_char(c)) {
        return make_error(std::string("invalid character in ") + what + " identifier");
      }
    }
    // Only pre-release identifiers get this rule: "alpha.01" is rejected, while "+001" build
    // metadata and a mixed "0a" are accepted.
    if (numeric_rule && id.size() > 1 && id[0] == '0' && all_digits(id)) {
      return make_error(std::string("numeric ") + what + " identifier has a leading zero");
    }
    out.emplace_back(id);
    if (dot == std::string_view::npos)
      return out;
    s.remove_prefix(dot + 1);
  }
}

}  // namespace

Expected<SemanticVersion> SemanticVersion::parse(std::string_view text) {
  SemanticVersion v;
  std::string_view core = text;
  // Build metadata is cut first, so a '-' inside it starts no pre-release: "1.0.0+build-1" has
  // build "build-1".
  std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    auto build = parse_identifiers(text.substr(plus + 1), false, "build metadata");
    if (!build)
      return std::move(build).error();
    v.build_metadata = std::move(*build);
    core = text.substr(0, plus);
  }
  // Only the first '-' splits, so "1.0.0-rc-1" has the single pre-release identifier "rc-1".
  std::size_t dash = core.find('-');
  if (dash != std::string_view::npos) {
    auto pre = parse_identifiers(core.substr(dash + 1), true, "pre-release");
    if (!pre)
      return std::move(pre).error();
    v.pre_release = std::move(*pre);
    core = core.substr(0, dash);
  }
  std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  const char* names[] = {"major", "minor", "patch"};
  for (int i = 0; i < 3; ++i) {
    std::size_t dot = i < 2 ? core.find('.') : std::string_view::npos;
    if (i < 2 && dot == std::string_view::npos) {
      return make_error("version needs major, minor and patch numbers");
    }
    auto n = parse_number(core.substr(0, dot), names[i]);
    if (!n)
      return std::move(n).error();
    *fields[i] = *n;
    core = dot == std::string_view::npos ? std::string_view() : core.substr(dot + 1);
  }
  return v;
}

// Rebuilds the dotted text; since parsed numbers carry no leading zeros and identifiers are kept
// as written, any text parse accepts comes back unchanged.
std::string SemanticVersion::to_string() const {
  std::string out =
      std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
  for (std::size_t i = 0; i < pre_release.size(); ++i) {
    out += i == 0 ? '-' : '.';
    out += pre_release[i];
  }
  for (std::size_t i = 0; i < build_metadata.size(); ++i) {
    out += i == 0 ? '+' : '.';
    out += build_metadata[i];
  }
  return out;
}

}  // namespace zorvik
