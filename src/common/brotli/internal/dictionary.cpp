/*
 * Gives access to the static dictionary and turns a dictionary word into output bytes. The
 * dictionary holds one block per word length, from kMinWordLength to kMaxWordLength, and the block
 * for a length spans length << bits bytes; the offset table records where each block begins.
 * transform_word looks up a transform by id, writes its prefix, trims or upper-cases a copy of the
 * word according to its kind, and appends its suffix.
 */
#include "common/brotli/internal/dictionary.h"

#include <array>
#include <cstring>
#include <string_view>

namespace zorvik::brotli {

extern const std::uint8_t kDictionaryData[kDictionarySize];

namespace {

// Indexed by word length; lengths below kMinWordLength have no words and keep 0.
constexpr std::array<std::uint8_t, kMaxWordLength + 1> kWordBits = {
    0, 0, 0, 0, 10, 10, 11, 11, 10, 10, 10, 10, 10, 9, 9, 8, 7, 7, 8, 7, 7, 6, 6, 5, 5};

// Prefix sums of the block sizes: offsets[4] stays 0, and offsets[5] = 0 + (4 << 10) = 4096,
// because length 4 has 1024 words of four bytes.
constexpr std::array<std::uint32_t, kMaxWordLength + 2> make_offsets() {
  std::array<std::uint32_t, kMaxWordLength + 2> offsets{};
  for (int length = kMinWordLength; length <= kMaxWordLength; ++length) {
    offsets[length + 1] =
        offsets[length] + (static_cast<std::uint32_t>(length) << kWordBits[length]);
  }
  return offsets;
}
constexpr auto kOffsets = make_offsets();
// Fails the build unless the per-length blocks add up to exactly the dictionary's size.
static_assert(kOffsets[kMaxWordLength + 1] == kDictionarySize);

// Transform kinds: 0 identity, 1..9 omit the last n bytes, kUppercaseFirst, kUppercaseAll,
// kOmitFirst + n omits the first n bytes.
constexpr std::uint8_t kIdentity = 0;
constexpr std::uint8_t kUppercaseFirst = 10;
constexpr std::uint8_t kUppercaseAll = 11;
// Has the same value as kUppercaseAll, but only kinds above 11 count as omit-first, so
// omit_first(1) is 12 and upper-casing all is never taken for it.
constexpr std::uint8_t kOmitFirst = 11;
constexpr std::uint8_t omit_last(int n) {
  return static_cast<std::uint8_t>(n);
}
constexpr std::uint8_t omit_first(int n) {
  return static_cast<std::uint8_t>(kOmitFirst + n);
}

// One entry of the transform list; its position in kTransforms is the transform id.
struct Transform {
  std::string_view prefix;
  std::uint8_t kind;
  std::string_view suffix;
};

constexpr std::array<Transform, kTransformCount> kTransforms = {{
    {"", kIdentity, ""},           {"", kIdentity, " "},
    {" ", kIdentity, " "},         {"", omit_first(1), ""},
    {"", kUppercaseFirst, " "},    {"", kIdentity, " the "},
    {" ", kIdentity, ""},          {"s ", kIdentity, " "},
    {"", kIdentity, " of "},       {"", kUppercaseFirst, ""},
    {"", kIdentity, " and "},      {"", omit_first(2), ""},
    {"", omit_last(1), ""},        {", ", kIdentity, " "},
    {"", kIdentity, ", "},         {" ", kUppercaseFirst, " "},
    {"", kIdentity, " in "},       {"", kIdentity, " to "},
    {"e ", kIdentity, " "},        {"", kIdentity, "\""},
    {"", kIdentity, "."},          {"", kIdentity, "\">"},
    {"", kIdentity, "\n"},         {"", omit_last(3), ""},
    {"", kIdentity, "]"},          {"", kIdentity, " for "},
    {"", omit_first(3), ""},       {"", omit_last(2), ""},
    {"", kIdentity, " a "},        {"", kIdentity, " that "},
    {" ", kUppercaseFirst, ""},    {"", kIdentity, ". "},
    {".", kIdentity, ""},          {" ", kIdentity, ", "},
    {"", omit_first(4), ""},       {"", kIdentity, " with "},
    {"", kIdentity, "'"},          {"", kIdentity, " from "},
    {"", kIdentity, " by "},       {"", omit_first(5), ""},
    {"", omit_first(6), ""},       {" the ", kIdentity, ""},
    {"", omit_last(4), ""},        {"", kIdentity, ". The "},
    {"", kUppercaseAll, ""},       {"", kIdentity, " on "},
    {"", kIdentity, " as "},       {"", kIdentity, " is "},
    {"", omit_last(7), ""},        {"", omit_last(1), "ing "},
    {"", kIdentity, "\n\t"},       {"", kIdentity, ":"},
    {" ", kIdentity, ". "},        {"", kIdentity, "ed "},
    {"", omit_first(9), ""},       {"", omit_first(7), ""},
    {"", omit_last(6), ""},        {"", kIdentity, "("},
    {"", kUppercaseFirst, ", "},   {"", omit_last(8), ""},
    {"", kIdentity, " at "},       {"", kIdentity, "ly "},
    {" the ", kIdentity, " of "},  {"", omit_last(5), ""},
    {"", omit_last(9), ""},        {" ", kUppercaseFirst, ", "},
    {"", kUppercaseFirst, "\""},   {".", kIdentity, "("},
    {"", kUppercaseAll, " "},      {"", kUppercaseFirst, "\">"},
    {"", kIdentity, "=\""},        {" ", kIdentity, "."},
    {".com/", kIdentity, ""},      {" the ", kIdentity, " of the "},
    {"", kUppercaseFirst, "'"},    {"", kIdentity, ". This "},
    {"", kIdentity, ","},          {".", kIdentity, " "},
    {"", kUppercaseFirst, "("},    {"", kUppercaseFirst, "."},
    {"", kIdentity, " not "},      {" ", kIdentity, "=\""},
    {"", kIdentity, "er "},        {" ", kUppercaseAll, " "},
    {"", kIdentity, "al "},        {" ", kUppercaseAll, ""},
    {"", kIdentity, "='"},         {"", kUppercaseAll, "\""},
    {"", kUppercaseFirst, ". "},   {" ", kIdentity, "("},
    {"", kIdentity, "ful "},       {" ", kUppercaseFirst, ". "},
    {"", kIdentity, "ive "},       {"", kIdentity, "less "},
    {"", kUppercaseAll, "'"},      {"", kIdentity, "est "},
    {" ", kUppercaseFirst, "."},   {"", kUppercaseAll, "\">"},
    {" ", kIdentity, "='"},        {"", kUppercaseFirst, ","},
    {"", kIdentity, "ize "},       {"", kUppercaseAll, "."},
    {"\xc2\xa0", kIdentity, ""},   {" ", kIdentity, ","},
    {"", kUppercaseFirst, "=\""},  {"", kUppercaseAll, "=\""},
    {"", kIdentity, "ous "},       {"", kUppercaseAll, ", "},
    {"", kUppercaseFirst, "='"},   {" ", kUppercaseFirst, ","},
    {" ", kUppercaseAll, "=\""},   {" ", kUppercaseAll, ", "},
    {"", kUppercaseAll, ","},      {"", kUppercaseAll, "("},
    {"", kUppercaseAll, ". "},     {" ", kUppercaseAll, "."},
    {"", kUppercaseAll, "='"},     {" ", kUppercaseAll, ". "},
    {" ", kUppercaseFirst, "=\""}, {" ", kUppercaseAll, "='"},
    {" ", kUppercaseFirst, "='"},
}};

// The format's simplified upper-casing of one UTF-8 character; returns the bytes it spans. It may
// touch up to two bytes past the word, so callers give it that much room.
int to_upper(std::uint8_t* p) {
  // Bytes below 0xC0 are ASCII or UTF-8 continuation bytes: only a to z change, by clearing bit 5,
  // and one byte is consumed.
  if (p[0] < 0xC0) {
    if (p[0] >= 'a' && p[0] <= 'z') {
      p[0] ^= 32;
    }
    return 1;
  }
  // A two-byte sequence: bit 5 of the second byte is flipped.
  if (p[0] < 0xE0) {
    p[1] ^= 32;
    return 2;
  }
  // For lead bytes from 0xE0 up, the third byte is changed and three bytes are consumed, even when
  // the sequence is four bytes long.
  p[2] ^= 5;
  return 3;
}

}  // namespace

// Wraps the raw array in a fixed-extent span, so callers carry the size in the type.
std::span<const std::uint8_t, kDictionarySize> dictionary() {
  return std::span<const std::uint8_t, kDictionarySize>(kDictionaryData, kDictionarySize);
}

int dictionary_word_bits(int length) {
  return kWordBits[static_cast<std::size_t>(length)];
}

std::uint32_t dictionary_offset(int length) {
  return kOffsets[static_cast<std::size_t>(length)];
}

// The prefix comes first, then the trimmed and possibly upper-cased word, then the suffix; for
// example, transform 9 turns "time" into "Time" and transform 12 turns it into "tim".
std::size_t transform_word(std::uint8_t* out, const std::uint8_t* word, int length, int id) {
  const Transform& t = kTransforms[static_cast<std::size_t>(id)];
  std::size_t n = t.prefix.size();
  std::memcpy(out, t.prefix.data(), n);
  // Omit-first kinds advance the word pointer. Trimming more bytes than the word holds leaves
  // length zero or negative, and the check below then gives an empty word part.
  if (t.kind > kOmitFirst) {
    const int skip = t.kind - kOmitFirst;
    word += skip;
    length -= skip;
  } else if (t.kind >= 1 && t.kind <= 9) {
    length -= t.kind;
  }
  // When nothing of the word is left, only the prefix and the suffix are written.
  if (length > 0) {
    // Room for the two bytes that upper-casing may touch past the word.
    std::uint8_t buffer[kMaxWordLength + 2] = {};
    // The zero-initialised buffer gives to_upper defined bytes past the word; only length bytes
    // are copied out, so any change past the end is dropped.
    std::memcpy(buffer, word, static_cast<std::size_t>(length));
    if (t.kind == kUppercaseFirst) {
      to_upper(buffer);
    } else if (t.kind == kUppercaseAll) {
      // i advances by each character's span, so it may step past length on a cut-off multibyte
      // character, which ends the loop.
      for (int i = 0; i < length;) {
        i += to_upper(buffer + i);
      }
    }
    std::memcpy(out + n, buffer, static_cast<std::size_t>(length));
    n += static_cast<std::size_t>(length);
  }
  std::memcpy(out + n, t.suffix.data(), t.suffix.size());
  return n + t.suffix.size();
}

}  // namespace zorvik::brotli
