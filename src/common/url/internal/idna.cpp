/*
 * Converts a domain to ASCII. When it has non-ASCII bytes it follows UTS #46: each code point is
 * kept, mapped, dropped or refused by generated Unicode tables, the result is NFC-normalised and
 * split at dots, and "xn--" labels are Punycode-decoded for checking. Each label is then
 * validated, the bidi rule applies when any label has right-to-left characters, and labels are
 * encoded back. ASCII input is only lowercased, and both paths end in the empty-host and
 * forbidden-code-point checks.
 */
#include "common/url/internal/idna.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/text/ascii.h"
#include "common/text/utf8.h"
#include "common/url/internal/host_code_points.h"
#include "common/url/internal/punycode.h"
#include "common/url/internal/unicode_nfc.h"
#include "common/url/internal/unicode_tables.h"

namespace zorvik {
namespace {

using unicode::BidiClass;
using unicode::IdnaStatus;
using unicode::JoiningType;

using unicode::range_at;

BidiClass bidi_class(char32_t c) {
  return static_cast<BidiClass>(range_at(unicode::kBidiClasses, c).value());
}
JoiningType joining_type(char32_t c) {
  return static_cast<JoiningType>(range_at(unicode::kJoiningTypes, c).value());
}
bool is_combining_mark(char32_t c) {
  return range_at(unicode::kCombiningMarks, c).value() != 0;
}

// The table's replacements are UTF-16, and well formed.
std::u32string decode_utf16(std::span<const char16_t> units) {
  std::u32string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xd800 && c < 0xdc00)
      c = 0x10000 + ((c - 0xd800) << 10) + (units[++i] - 0xdc00);
    out += c;
  }
  return out;
}

IdnaStatus idna_status(char32_t c, std::u32string* mapping) {
  const auto& e = range_at(unicode::kIdnaTable, c);
  const char32_t distance = c - e.start();
  // In an alternating entry only even offsets from its start take the entry's status; odd ones are
  // valid.
  if (e.alternating() && distance % 2 != 0)
    return IdnaStatus::kValid;
  if (e.status() == IdnaStatus::kMapped && mapping) {
    *mapping =
        decode_utf16(unicode::kIdnaMappingPool.subspan(e.mapping_offset(), e.mapping_length()));
    // A sequential entry shifts the first replacement code point by the offset, so start+3 maps to
    // its replacement's first code point plus 3.
    if (e.sequential())
      (*mapping)[0] += distance;
  }
  return e.status();
}

// RFC 5892, Appendix A.1 and A.2.
bool joiners_allowed(const std::u32string& label) {
  // Canonical combining class 9 is virama, and a joiner right after one is always allowed.
  constexpr unsigned kVirama = 9;
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] != 0x200c && label[i] != 0x200d)
      continue;
    if (i > 0 && combining_class(label[i - 1]) == kVirama)
      continue;
    // ZWJ is allowed only after a virama.
    if (label[i] == 0x200d)
      return false;
    // ZWNJ needs a left- or dual-joining character before it and a right- or dual-joining one
    // after it, with transparent characters skipped on both sides.
    std::size_t before = i;
    while (before > 0 && joining_type(label[before - 1]) == JoiningType::kT)
      --before;
    if (before == 0)
      return false;
    JoiningType left = joining_type(label[before - 1]);
    if (left != JoiningType::kL && left != JoiningType::kD)
      return false;
    std::size_t after = i + 1;
    while (after < label.size() && joining_type(label[after]) == JoiningType::kT)
      ++after;
    if (after == label.size())
      return false;
    JoiningType right = joining_type(label[after]);
    if (right != JoiningType::kR && right != JoiningType::kD)
      return false;
  }
  return true;
}

bool is_rtl_class(BidiClass c) {
  return c == BidiClass::kR || c == BidiClass::kAL || c == BidiClass::kAN;
}

// RFC 5893, section 2: the six conditions for each label of a domain with right-to-left labels.
bool satisfies_bidi_rule(const std::u32string& label) {
  if (label.empty())
    return true;
  using B = BidiClass;
  B first = bidi_class(label[0]);
  // The first character fixes the direction and must be L, R or AL.
  if (first != B::kL && first != B::kR && first != B::kAL)
    return false;
  const bool rtl = first != B::kL;
  bool has_en = false, has_an = false;
  std::optional<B> last;
  for (char32_t c : label) {
    B b = bidi_class(c);
    bool allowed = rtl ? (b == B::kR || b == B::kAL || b == B::kAN || b == B::kEN || b == B::kES ||
                          b == B::kCS || b == B::kET || b == B::kON || b == B::kBN || b == B::kNSM)
                       : (b == B::kL || b == B::kEN || b == B::kES || b == B::kCS || b == B::kET ||
                          b == B::kON || b == B::kBN || b == B::kNSM);
    if (!allowed)
      return false;
    has_en = has_en || b == B::kEN;
    has_an = has_an || b == B::kAN;
    // Trailing NSM characters are skipped, so the end checks below look at the last character that
    // is not NSM.
    if (b != B::kNSM)
      last = b;
  }
  if (rtl) {
    // An RTL label may not mix European and Arabic digits.
    if (has_en && has_an)
      return false;
    return last == B::kR || last == B::kAL || last == B::kEN || last == B::kAN;
  }
  return last == B::kL || last == B::kEN;
}

// UTS #46 validity criteria (non-transitional, CheckHyphens false, CheckJoiners true).
Expected<void> validate_label(const std::u32string& label) {
  if (label.empty())
    return {};
  // Rejects any label that NFC would change.
  if (to_nfc(label) != label)
    return make_error("domain label is not in Normalization Form C");
  // Labels are checked after Punycode decoding, so this catches a decoded label that itself starts
  // with "xn--".
  if (label.starts_with(U"xn--"))
    return make_error("domain label decodes to another \"xn--\" label");
  if (is_combining_mark(label[0]))
    return make_error("domain label begins with a combining mark");
  for (char32_t c : label) {
    IdnaStatus s = idna_status(c, nullptr);
    // A "." can only be here inside a decoded Punycode label, since the domain was already split
    // at dots.
    if (c == '.' || (s != IdnaStatus::kValid && s != IdnaStatus::kDeviation)) {
      return make_error("domain label contains a code point that is not valid in domain names");
    }
  }
  if (!joiners_allowed(label))
    return make_error("domain label has a joiner out of context");
  return {};
}

bool is_ascii(const std::u32string& s) {
  return std::all_of(s.begin(), s.end(), [](char32_t c) { return c < 0x80; });
}

Expected<std::string> uts46_to_ascii(std::string_view domain) {
  // Ill-formed UTF-8 would decode to U+FFFD, which is disallowed: refused at once.
  auto input = decode_utf8_exactly(domain);
  if (!input)
    return make_error("host is not valid UTF-8");
  std::u32string mapped;
  std::u32string replacement;
  for (char32_t c : *input) {
    // replacement is written only for mapped code points, and only that case reads it.
    switch (idna_status(c, &replacement)) {
      case IdnaStatus::kValid:
      case IdnaStatus::kDeviation:
        mapped += c;
        break;
      case IdnaStatus::kMapped:
        mapped += replacement;
        break;
      case IdnaStatus::kIgnored:
        break;
      case IdnaStatus::kDisallowed:
        return make_error("domain contains a code point that is not allowed in domain names");
    }
  }
  // Normalised after mapping, so every label check sees the NFC form.
  std::u32string normalized = to_nfc(mapped);

  struct Label {
    std::u32string unicode;
    std::string ascii;  // the "xn--" form as given, when the label came that way
  };
  std::vector<Label> labels;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = normalized.find(U'.', start);
    // At the last label dot is npos, and substr then takes the rest, so that label is pushed
    // before the break; a trailing dot gives an empty last label.
    labels.push_back({normalized.substr(start, dot - start), {}});
    if (dot == std::u32string::npos)
      break;
    start = dot + 1;
  }
  bool bidi_domain = false;
  for (Label& label : labels) {
    if (label.unicode.starts_with(U"xn--")) {
      if (!is_ascii(label.unicode))
        return make_error("invalid Punycode label in domain");
      // The given "xn--" text is kept and written out unchanged if the decoded label passes the
      // checks.
      label.ascii.assign(label.unicode.begin(), label.unicode.end());
      auto decoded = punycode_decode(std::string_view(label.ascii).substr(4));
      // A label that decodes to ASCII alone has a shorter spelling, so it is not a real one.
      if (!decoded || decoded->empty() || is_ascii(*decoded))
        return make_error("invalid Punycode label in domain");
      label.unicode = std::move(*decoded);
    }
    auto valid = validate_label(label.unicode);
    if (!valid)
      return valid.error();
    for (char32_t c : label.unicode)
      bidi_domain = bidi_domain || is_rtl_class(bidi_class(c));
  }
  if (bidi_domain) {
    for (const Label& label : labels) {
      if (!satisfies_bidi_rule(label.unicode)) {
        return make_error("domain breaks the rule for right-to-left labels");
      }
    }
  }
  std::string out;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0)
      out += '.';
    const Label& label = labels[i];
    // Labels that came as "xn--" keep their given text, plain ASCII labels are copied, and the
    // rest are Punycode-encoded with the "xn--" prefix.
    if (!label.ascii.empty()) {
      out += label.ascii;
    } else if (is_ascii(label.unicode)) {
      out.append(label.unicode.begin(), label.unicode.end());
    } else {
      auto encoded = punycode_encode(label.unicode);
      if (!encoded)
        return make_error("domain label too long for Punycode");
      out += "xn--";
      out += *encoded;
    }
  }
  return out;
}

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

Expected<std::string> domain_to_ascii(std::string_view domain) {
  std::string out;
  // Any byte of 0x80 or above sends the whole domain through UTS #46.
  if (!is_ascii(domain)) {
    auto converted = uts46_to_ascii(domain);
    if (!converted)
      return converted;
    out = std::move(*converted);
  } else {
    // An ASCII domain is only lowercased: its "xn--" labels are kept as they are, valid or not,
    // which is what the standard's conformance data expects of every ASCII host.
    out = ascii_lower(domain);
  }
  // Either path can end empty, e.g. a domain made only of ignored code points.
  if (out.empty())
    return make_error("empty host");
  // Checked on both paths, so an ASCII host with "%" or a space is refused here.
  for (char c : out) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
      return make_error("forbidden code point in host");
    }
  }
  return out;
}

}  // namespace zorvik
