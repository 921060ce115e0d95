/*
 * Converts text to Unicode Normalization Form C in three passes. First it fully decomposes each
 * code point: Hangul syllables by arithmetic, everything else by recursive lookup in a sorted
 * decomposition table. Then it stably sorts each run of non-starters by combining class. Last, it
 * composes each character onto the most recent starter unless something blocks it. Composite
 * lookup searches an index table that points back into the decomposition table, so both directions
 * share one data set.
 */
#include "common/url/internal/unicode_nfc.h"

#include <algorithm>

#include "common/url/internal/unicode_tables.h"

namespace zorvik {
namespace {

constexpr char32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
constexpr char32_t kLCount = 19, kVCount = 21, kTCount = 28;
constexpr char32_t kNCount = kVCount * kTCount, kSCount = kLCount * kNCount;

// Appends the full canonical decomposition of c. For the syllable U+AC01, s = 1 gives L = 0x1100
// and V = 0x1161, and since 1 % 28 is 1 it also gives T = 0x11A8.
void decompose(char32_t c, std::u32string& out) {
  if (c >= kSBase && c < kSBase + kSCount) {
    char32_t s = c - kSBase;
    out += kLBase + s / kNCount;
    out += kVBase + (s % kNCount) / kTCount;
    if (s % kTCount != 0)
      out += kTBase + s % kTCount;
    return;
  }
  const auto& table = unicode::kDecompositions;
  auto it = std::lower_bound(
      table.begin(), table.end(), c,
      [](const unicode::Decomposition& d, char32_t v) { return d.code_point() < v; });
  if (it == table.end() || it->code_point() != c) {
    out += c;
    return;
  }
  // Each half is decomposed again, so the result is fully decomposed; a second() of 0 marks a
  // mapping to a single code point.
  decompose(it->first(), out);
  if (it->second() != 0)
    decompose(it->second(), out);
}

// Returns the composite of a followed by b, or 0 when there is none: 0x1100 + 0x1161 gives 0xAC00,
// and 0xAC00 + 0x11A8 gives 0xAC01. Other pairs are binary-searched in kCompositions, whose
// indices into kDecompositions are ordered by their (first, second) pair.
char32_t compose_pair(char32_t a, char32_t b) {
  if (a >= kLBase && a < kLBase + kLCount && b >= kVBase && b < kVBase + kVCount) {
    return kSBase + ((a - kLBase) * kVCount + (b - kVBase)) * kTCount;
  }
  if (a >= kSBase && a < kSBase + kSCount && (a - kSBase) % kTCount == 0 && b > kTBase &&
      b < kTBase + kTCount) {
    return a + (b - kTBase);
  }
  const auto& table = unicode::kCompositions;
  const auto& decompositions = unicode::kDecompositions;
  auto pair_of = [&](std::uint16_t index) {
    return std::pair(decompositions[index].first(), decompositions[index].second());
  };
  auto it = std::lower_bound(
      table.begin(), table.end(), std::pair(a, b),
      [&](std::uint16_t index, std::pair<char32_t, char32_t> v) { return pair_of(index) < v; });
  if (it != table.end() && pair_of(*it) == std::pair(a, b))
    return decompositions[*it].code_point();
  return 0;
}

}  // namespace

unsigned combining_class(char32_t c) {
  return unicode::range_at(unicode::kCombiningClasses, c).value();
}

std::u32string to_nfc(std::u32string_view text) {
  std::u32string d;
  d.reserve(text.size());
  for (char32_t c : text)
    decompose(c, d);
  // Canonical ordering: a stable sort of each run of non-starters by combining class.
  for (std::size_t i = 0; i < d.size();) {
    if (combining_class(d[i]) == 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < d.size() && combining_class(d[j]) != 0)
      ++j;
    std::stable_sort(
        d.begin() + static_cast<std::ptrdiff_t>(i), d.begin() + static_cast<std::ptrdiff_t>(j),
        [](char32_t a, char32_t b) { return combining_class(a) < combining_class(b); });
    i = j;
  }
  // Canonical composition.
  std::u32string out;
  out.reserve(d.size());
  // Index in out of the starter that may still absorb composites; it is npos until the first
  // starter, so leading non-starters are copied unchanged.
  std::size_t starter = std::u32string::npos;
  unsigned last_class = 0;
  for (char32_t c : d) {
    unsigned cc = combining_class(c);
    if (starter != std::u32string::npos) {
      // c is blocked when a character already kept after the starter has class 0 or a class not
      // below c's.
      bool blocked =
          !out.empty() && out.size() - 1 != starter && (last_class == 0 || last_class >= cc);
      if (!blocked) {
        char32_t composite = compose_pair(out[starter], c);
        if (composite != 0) {
          out[starter] = composite;
          continue;
        }
      }
    }
    if (cc == 0) {
      starter = out.size();
      last_class = 0;
    } else {
      last_class = cc;
    }
    out += c;
  }
  return out;
}

}  // namespace zorvik
