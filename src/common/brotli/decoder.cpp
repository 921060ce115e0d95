/*
 * Decodes a Brotli stream into a byte vector and returns nothing for any malformed, truncated or
 * oversized input. The Decoder reads the window size and then loops over meta-blocks: metadata is
 * skipped, uncompressed blocks are copied, and compressed ones go to decode_compressed. That
 * method reads block-switch headers, context maps and groups of prefix codes, then runs commands
 * that insert literals and copy back-references or dictionary words. Prefix codes become two-level
 * lookup tables, built by build_table and read by decode_symbol. The output buffer, write position
 * and last four distances persist across meta-blocks, and the buffer always keeps kSlack spare
 * bytes for copies that overshoot.
 */
#include "common/brotli/decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <utility>

#include "common/brotli/internal/bit_reader.h"
#include "common/brotli/internal/context.h"
#include "common/brotli/internal/dictionary.h"

namespace zorvik {

namespace {

using brotli::BitReader;
using brotli::kContextLookup;

// Copies may write up to this many bytes past their end; the output buffer keeps that much room.
constexpr std::size_t kSlack = 64;
// With a single block type the count never runs out.
constexpr std::uint32_t kEndlessBlock = 0xFFFFFFFFu;

// Root tables are indexed by the low 8 peeked bits. Codes up to kMaxCodeLength bits spill over
// into second-level tables.
constexpr unsigned kRootBits = 8;
constexpr unsigned kMaxCodeLength = 15;
constexpr std::size_t kLiteralAlphabet = 256;
constexpr std::size_t kCommandAlphabet = 704;
constexpr std::size_t kBlockCountAlphabet = 26;
// The command alphabet is the largest, so it sizes the scratch arrays shared by every code.
constexpr std::size_t kMaxAlphabet = kCommandAlphabet;

// One slot of a prefix-code table. In the root table, `bits` above kRootBits marks a link to a
// second-level table of 2^(bits - kRootBits) slots at offset `value`.
struct HuffmanEntry {
  std::uint16_t bits;
  std::uint16_t value;
};

// Built at compile time. Each byte maps to its bits in reverse order, for example 1 to 128.
// Canonical codes are assigned as integers, but the table slots are indexed by the bits as the
// reader delivers them, lowest first.
constexpr std::array<std::uint8_t, 256> make_bit_reversal() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = 0;
    for (unsigned b = 0; b < 8; ++b) {
      r |= ((i >> b) & 1u) << (7 - b);
    }
    table[i] = static_cast<std::uint8_t>(r);
  }
  return table;
}
constexpr auto kBitReversal = make_bit_reversal();

// Reverses the low `n` (<= 8) bits of `code`.
unsigned reverse_bits(unsigned code, unsigned n) {
  // Example: code 3 with n = 3 reverses to 192 as a byte, and shifting right by 5 gives 6, which
  // is binary 110.
  return kBitReversal[code & 0xFF] >> (8 - n);
}

// A prefix code by its code lengths: how many symbols have each length, and the used symbols in
// canonical order (by length, then by value).
struct CodeLengths {
  std::array<std::uint16_t, kMaxCodeLength + 1> count{};
  // Only the first `used` entries are meaningful; the rest are never initialised.
  std::array<std::uint16_t, kMaxAlphabet> sorted;
  unsigned used = 0;
};

// Entries of a table that the builder overwrites in full, so they are not zeroed first.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <typename U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) {}
  template <typename U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using HuffmanTable = std::vector<HuffmanEntry, UninitialisedAllocator<HuffmanEntry>>;

// Appends the table of a complete prefix code, or of a single symbol that takes no bits.
void build_table(const CodeLengths& code, HuffmanTable& out) {
  const std::size_t base = out.size();
  // Each code gets a full 256-slot root table even when all its codes are short, so decode_symbol
  // can always index with 8 bits.
  out.resize(base + (1u << kRootBits));
  HuffmanEntry* root = out.data() + base;
  if (code.used == 1) {
    // A one-symbol code consumes no bits: every slot yields the symbol with length 0.
    std::fill_n(root, 1u << kRootBits, HuffmanEntry{0, code.sorted[0]});
    return;
  }
  unsigned max_length = 0;
  for (unsigned len = 1; len <= kMaxCodeLength; ++len) {
    if (code.count[len] != 0) {
      max_length = len;
    }
  }
  // Codes that fit the root table fill its first 2^fill_bits slots, which then repeat.
  const unsigned fill_bits = std::min(max_length, kRootBits);
  const unsigned fill = 1u << fill_bits;
  unsigned next = 0;
  std::size_t k = 0;
  // Canonical assignment: `next` is the next code value at the current length and doubles on each
  // step to a longer length. Each code fills every slot whose low `len` bits equal its reversed
  // value, stepping by 2^len. For example, with len 2, next 1 and fill 8, the reversed value is 2,
  // so slots 2 and 6 are filled.
  for (unsigned len = 1; len <= fill_bits; ++len, next <<= 1) {
    for (unsigned c = 0; c < code.count[len]; ++c, ++next) {
      const HuffmanEntry entry{static_cast<std::uint16_t>(len), code.sorted[k++]};
      for (unsigned i = reverse_bits(next, len); i < fill; i += 1u << len) {
        root[i] = entry;
      }
    }
  }
  // Replicates the first `fill` slots up to 256 entries, because peeked bits above fill_bits do
  // not affect codes that short.
  for (unsigned size = fill; size < (1u << kRootBits); size *= 2) {
    std::memcpy(root + size, root, size * sizeof(HuffmanEntry));
  }
  if (max_length <= kRootBits) {
    return;
  }
  // Longer codes: one second-level table per 8-bit prefix, sized for its longest code.
  std::array<std::uint8_t, 1u << kRootBits> sub_bits{};
  // Keeps the canonical value of the first code longer than 8 bits so the second pass can restart
  // from it.
  const unsigned first_long_code = next;
  for (unsigned len = kRootBits + 1; len <= kMaxCodeLength; ++len, next <<= 1) {
    for (unsigned c = 0; c < code.count[len]; ++c, ++next) {
      // Records for each reversed 8-bit prefix how many further bits its subtable needs. Lengths
      // are visited in increasing order, so the last write, the longest code, wins.
      sub_bits[reverse_bits(next >> (len - kRootBits), kRootBits)] =
          static_cast<std::uint8_t>(len - kRootBits);
    }
  }
  for (unsigned index = 0; index < (1u << kRootBits); ++index) {
    if (sub_bits[index] != 0) {
      // The offset is relative to this code's root, matching how decode_symbol adds `entry.value`
      // to the table pointer it was given.
      const std::size_t sub_offset = out.size() - base;
      out.resize(out.size() + (std::size_t{1} << sub_bits[index]));
      out[base + index] = {static_cast<std::uint16_t>(kRootBits + sub_bits[index]),
                           static_cast<std::uint16_t>(sub_offset)};
    }
  }
  // The resizes above may have moved the storage, so the root pointer is taken again.
  root = out.data() + base;
  next = first_long_code;
  for (unsigned len = kRootBits + 1; len <= kMaxCodeLength; ++len, next <<= 1) {
    const unsigned rest = len - kRootBits;
    for (unsigned c = 0; c < code.count[len]; ++c, ++next) {
      // Finds the code's subtable through the link stored at its first 8 bits, reversed.
      const HuffmanEntry link = root[reverse_bits(next >> rest, kRootBits)];
      HuffmanEntry* sub = root + link.value;
      const unsigned size = 1u << (link.bits - kRootBits);
      const HuffmanEntry entry{static_cast<std::uint16_t>(rest), code.sorted[k++]};
      // Fills the subtable slots matching the code's remaining low bits, stepping by 2^rest so
      // that codes shorter than the subtable repeat.
      for (unsigned i = reverse_bits(next & ((1u << rest) - 1), rest); i < size; i += 1u << rest) {
        sub[i] = entry;
      }
    }
  }
}

// Collects symbols given in increasing order with their lengths into canonical order.
class CodeLengthsBuilder {
 public:
  // Symbols must arrive in increasing order, which is not checked. That order makes finish's
  // counting sort place equal lengths by value.
  void add(unsigned symbol, unsigned length) {
    symbols_[n_] = static_cast<std::uint16_t>(symbol);
    lengths_[n_++] = static_cast<std::uint8_t>(length);
    ++code_.count[length];
  }
  const CodeLengths& finish() {
    std::array<std::uint16_t, kMaxCodeLength + 1> next{};
    // next[len] becomes the position in `sorted` of the first symbol of that length, which is the
    // count of all shorter codes. Counts 1 at length 1 and 2 at length 2 give next[2] = 1 and
    // next[3] = 3.
    for (unsigned len = 1; len < kMaxCodeLength; ++len) {
      next[len + 1] = static_cast<std::uint16_t>(next[len] + code_.count[len]);
    }
    for (unsigned i = 0; i < n_; ++i) {
      code_.sorted[next[lengths_[i]]++] = symbols_[i];
    }
    code_.used = n_;
    return code_;
  }

 private:
  CodeLengths code_;
  std::array<std::uint16_t, kMaxAlphabet> symbols_;
  std::array<std::uint8_t, kMaxAlphabet> lengths_;
  unsigned n_ = 0;
};

inline std::uint32_t decode_symbol(const HuffmanEntry* table, BitReader& reader) {
  // Refills so that at least 15 bits are peeked, enough for the longest code, in a single lookup.
  if (reader.available() < kMaxCodeLength) {
    reader.refill();
  }
  const std::uint64_t bits = reader.bits();
  HuffmanEntry entry = table[bits & 0xFF];
  // A root entry with more than 8 bits is a link. The root bits are dropped, and the subtable is
  // indexed with the next (bits − 8) bits from the same peek. For a link with bits 11, the next 3
  // bits are added to `value`.
  if (entry.bits > kRootBits) {
    reader.drop(kRootBits);
    entry = table[entry.value + ((bits >> kRootBits) & ((1u << (entry.bits - kRootBits)) - 1))];
  }
  reader.drop(entry.bits);
  return entry.value;
}

// Several prefix codes stored back to back.
struct HuffmanGroup {
  HuffmanTable entries;
  std::vector<std::uint32_t> offsets;
  // The pointer stays valid only until `entries` is reallocated.
  const HuffmanEntry* tree(std::size_t i) const { return entries.data() + offsets[i]; }
};

constexpr std::array<std::uint8_t, 18> kCodeLengthOrder = {1, 2, 3, 4,  0,  5,  17, 6,  16,
                                                           7, 8, 9, 10, 11, 12, 13, 14, 15};
// The fixed code for code-length code lengths, indexed by the next four bits.
constexpr std::array<std::uint8_t, 16> kCodeLengthPrefixLength = {2, 2, 2, 3, 2, 2, 2, 4,
                                                                  2, 2, 2, 3, 2, 2, 2, 4};
constexpr std::array<std::uint8_t, 16> kCodeLengthPrefixValue = {0, 4, 3, 2, 0, 4, 3, 1,
                                                                 0, 4, 3, 2, 0, 4, 3, 5};

// Reads one prefix code over `alphabet` symbols (RFC 7932 section 3) and appends its table.
bool read_prefix_code(BitReader& reader, std::size_t alphabet, HuffmanTable& out) {
  // Value 1 selects a simple code listing one to four symbols directly. Any other value is the
  // number of leading kCodeLengthOrder entries skipped, which are left at zero.
  const std::uint32_t hskip = reader.read(2);
  if (hskip == 1) {
    // The symbol width is the bit count of alphabet − 1, for example 8 for 256 symbols and 10 for
    // 704.
    const unsigned symbol_bits = static_cast<unsigned>(std::bit_width(alphabet - 1));
    const std::uint32_t count = reader.read(2) + 1;
    std::array<std::uint16_t, 4> symbols{};
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t symbol = reader.read(symbol_bits);
      // Out-of-range or repeated symbols make the code invalid.
      if (symbol >= alphabet) {
        return false;
      }
      for (std::uint32_t j = 0; j < i; ++j) {
        if (symbols[j] == symbol) {
          return false;
        }
      }
      symbols[i] = static_cast<std::uint16_t>(symbol);
    }
    // Code lengths by position: 1; 1,1; 1,2,2; 2,2,2,2 or 1,2,3,3. Within a length, by value.
    CodeLengths code;
    code.used = count;
    std::copy_n(symbols.begin(), count, code.sorted.begin());
    switch (count) {
      case 1:
        break;
      case 2:
        code.count[1] = 2;
        std::sort(code.sorted.begin(), code.sorted.begin() + 2);
        break;
      case 3:
        code.count[1] = 1;
        code.count[2] = 2;
        std::sort(code.sorted.begin() + 1, code.sorted.begin() + 3);
        break;
      default:
        if (reader.read(1) == 0) {
          code.count[2] = 4;
          std::sort(code.sorted.begin(), code.sorted.begin() + 4);
        } else {
          code.count[1] = 1;
          code.count[2] = 1;
          code.count[3] = 2;
          // Only the two length-3 symbols need sorting; the first two are each alone at their
          // length and keep their stream order.
          std::sort(code.sorted.begin() + 2, code.sorted.begin() + 4);
        }
        break;
    }
    build_table(code, out);
    // The reads above can run past the input, so the code counts only if the reader has not
    // overrun.
    return !reader.overrun();
  }

  std::array<std::uint8_t, 18> code_length_lengths{};
  // `space` is the unused code space in units of 1/32; a length v takes 32 >> v. For example, four
  // lengths of 2 take 8 each and leave 0, which also ends the loop early.
  int space = 32;
  int codes = 0;
  for (std::size_t i = hskip; i < kCodeLengthOrder.size(); ++i) {
    if (reader.available() < 4) {
      reader.refill();
    }
    const std::uint32_t prefix = reader.peek(4);
    reader.drop(kCodeLengthPrefixLength[prefix]);
    const std::uint8_t value = kCodeLengthPrefixValue[prefix];
    code_length_lengths[kCodeLengthOrder[i]] = value;
    if (value != 0) {
      space -= 32 >> value;
      ++codes;
      if (space <= 0) {
        break;
      }
    }
  }
  // A lone nonzero length is accepted with space left over. Otherwise the code-length code must
  // fill its space exactly, neither short nor overfull.
  if (codes != 1 && space != 0) {
    return false;
  }
  HuffmanTable length_code;
  {
    CodeLengthsBuilder builder;
    for (unsigned symbol = 0; symbol < code_length_lengths.size(); ++symbol) {
      if (code_length_lengths[symbol] != 0) {
        builder.add(symbol, code_length_lengths[symbol]);
      }
    }
    build_table(builder.finish(), length_code);
  }

  CodeLengthsBuilder builder;
  std::size_t symbol = 0;
  // Starting at 8 means a repeat code seen before any nonzero length repeats length 8.
  unsigned previous = 8;
  unsigned repeat = 0;
  unsigned repeat_length = 0;
  // Code space in units of 2^-15, where a length L takes 32768 >> L. Reading stops once it is used
  // up, and all later symbols keep length zero.
  int code_space = 32768;
  while (symbol < alphabet && code_space > 0) {
    if (reader.overrun()) {
      return false;
    }
    const unsigned length = decode_symbol(length_code.data(), reader);
    if (length < 16) {
      repeat = 0;
      if (length != 0) {
        builder.add(static_cast<unsigned>(symbol), length);
        previous = length;
        code_space -= 32768 >> length;
      }
      ++symbol;
      continue;
    }
    // Symbol 16 repeats the previous nonzero length using 2 extra bits, and symbol 17 repeats zero
    // using 3 extra bits.
    const unsigned extra_bits = length == 16 ? 2 : 3;
    const unsigned new_length = length == 16 ? previous : 0;
    // Switching between repeating zero and repeating a length restarts the combined count.
    if (repeat_length != new_length) {
      repeat = 0;
      repeat_length = new_length;
    }
    const unsigned old_repeat = repeat;
    if (repeat > 0) {
      // Consecutive repeat codes of the same kind combine as (count − 2) · 2^extra + extra + 3,
      // and only the increase adds symbols. For example, two zero repeats with extras 0 and then 1
      // give 3 and then 8 + 1 + 3 = 12, adding 9.
      repeat = (repeat - 2) << extra_bits;
    }
    repeat += reader.read(extra_bits) + 3;
    const unsigned delta = repeat - old_repeat;
    if (symbol + delta > alphabet) {
      return false;
    }
    if (repeat_length != 0) {
      for (unsigned i = 0; i < delta; ++i) {
        builder.add(static_cast<unsigned>(symbol + i), repeat_length);
      }
      // Shifting by 15 − length equals multiplying by 32768 >> length for each repeated symbol.
      code_space -= static_cast<int>(delta << (15 - repeat_length));
    }
    symbol += delta;
  }
  // The lengths must fill the code space exactly; an incomplete or overfull code, or an overrun,
  // rejects it.
  if (code_space != 0 || reader.overrun()) {
    return false;
  }
  build_table(builder.finish(), out);
  return true;
}

bool read_group(BitReader& reader, std::size_t alphabet, std::size_t trees, HuffmanGroup& group) {
  group.entries.clear();
  group.offsets.clear();
  // Reserves two root tables' worth per tree; codes with second levels can still grow it.
  group.entries.reserve(trees * (1u << kRootBits) * 2);
  for (std::size_t i = 0; i < trees; ++i) {
    // The offset is recorded before appending, so tree(i) points at the root of the i-th code.
    group.offsets.push_back(static_cast<std::uint32_t>(group.entries.size()));
    if (!read_prefix_code(reader, alphabet, group.entries)) {
      return false;
    }
  }
  return true;
}

// 1 + VarLenUint8 (RFC 7932 section 9.2): a count from 1 to 256.
std::uint32_t read_count_256(BitReader& reader) {
  // Examples: bit 0 gives 1; bits 1 then 000 give 2; n = 3 with extra value 5 gives 8 + 5 + 1 =
  // 14. The maximum is 128 + 127 + 1 = 256.
  if (reader.read(1) == 0) {
    return 1;
  }
  const std::uint32_t n = reader.read(3);
  if (n == 0) {
    return 2;
  }
  return (1u << n) + reader.read(n) + 1;
}

bool read_context_map(BitReader& reader, std::size_t size, std::uint32_t trees,
                      std::vector<std::uint8_t>& map) {
  // Every entry starts at zero, so runs of zeros only need to advance `i`, and a single tree needs
  // nothing read.
  map.assign(size, 0);
  if (trees == 1) {
    return true;
  }
  std::uint32_t rle_max = 0;
  // rle_max is the number of run-length symbols, from 0 to 16; the code's alphabet is the tree
  // count plus these.
  if (reader.read(1) != 0) {
    rle_max = reader.read(4) + 1;
  }
  HuffmanTable table;
  if (!read_prefix_code(reader, trees + rle_max, table)) {
    return false;
  }
  for (std::size_t i = 0; i < size;) {
    if (reader.overrun()) {
      return false;
    }
    const std::uint32_t symbol = decode_symbol(table.data(), reader);
    // Symbol 0 is one zero entry. Symbols 1 to rle_max code a zero run of 2^s plus s extra bits,
    // so s = 2 with extra 3 covers 7 entries. Larger symbols minus rle_max are tree indices.
    if (symbol == 0) {
      ++i;
    } else if (symbol <= rle_max) {
      const std::size_t run = (std::size_t{1} << symbol) + reader.read(symbol);
      if (run > size - i) {
        return false;
      }
      i += run;
    } else {
      map[i++] = static_cast<std::uint8_t>(symbol - rle_max);
    }
  }
  // A final bit enables inverse move-to-front. Each entry is an index into a list that starts as 0
  // to 255; the entry is replaced by the value there, which then moves to the list's front.
  if (reader.read(1) != 0) {
    std::array<std::uint8_t, 256> mtf;
    for (unsigned i = 0; i < 256; ++i) {
      mtf[i] = static_cast<std::uint8_t>(i);
    }
    for (std::uint8_t& value : map) {
      const std::uint8_t index = value;
      value = mtf[index];
      if (index != 0) {
        std::memmove(mtf.data() + 1, mtf.data(), index);
        mtf[0] = value;
      }
    }
  }
  return !reader.overrun();
}

constexpr std::array<std::uint32_t, kBlockCountAlphabet> kBlockCountBase = {
    1,   5,   9,   13,  17,  25,  33,  41,  49,   65,   81,   97,   113,
    145, 177, 209, 241, 305, 369, 497, 753, 1265, 2289, 4337, 8433, 16625};
constexpr std::array<std::uint8_t, kBlockCountAlphabet> kBlockCountBits = {
    2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 7, 8, 9, 10, 11, 12, 13, 24};

// Block types and counts of one category (literals, commands or distances).
struct BlockSwitch {
  std::uint32_t types = 1;
  std::uint32_t type = 0;
  std::uint32_t previous = 1;
  std::uint32_t remaining = kEndlessBlock;
  HuffmanTable type_code;
  HuffmanTable count_code;

  // The count is the symbol's base plus the number held in its extra bits.
  std::uint32_t read_count(BitReader& reader) const {
    const std::uint32_t symbol = decode_symbol(count_code.data(), reader);
    return kBlockCountBase[symbol] + reader.read(kBlockCountBits[symbol]);
  }

  // Resets to a single type that never switches; codes and a first count are read only when there
  // are at least two types.
  bool read_header(BitReader& reader) {
    types = read_count_256(reader);
    type = 0;
    previous = 1;
    remaining = kEndlessBlock;
    type_code.clear();
    count_code.clear();
    if (types < 2) {
      return true;
    }
    // The type code has two symbols beyond the type count, for "previous" and "next".
    if (!read_prefix_code(reader, types + 2, type_code) ||
        !read_prefix_code(reader, kBlockCountAlphabet, count_code)) {
      return false;
    }
    remaining = read_count(reader);
    return true;
  }

  void switch_block(BitReader& reader) {
    if (types < 2) {
      remaining = kEndlessBlock;
      return;
    }
    const std::uint32_t symbol = decode_symbol(type_code.data(), reader);
    // Symbol 0 returns to the type used before the current one, symbol 1 advances by one, and a
    // larger symbol n selects type n − 2. With 3 types and current type 2, symbol 1 gives 3, which
    // wraps to 0.
    std::uint32_t next = symbol == 0 ? previous : symbol == 1 ? type + 1 : symbol - 2;
    if (next >= types) {
      next -= types;
    }
    previous = type;
    type = next;
    remaining = read_count(reader);
  }
};

// Insert-and-copy length codes (RFC 7932 section 5), expanded per command symbol.
struct CommandInfo {
  std::uint32_t insert_base;
  std::uint32_t copy_base;
  std::uint8_t insert_bits;
  std::uint8_t copy_bits;
  bool last_distance;  // the command reuses the last distance without reading a distance code
};

constexpr std::array<std::uint32_t, 24> kInsertBase = {0,   1,   2,   3,   4,    5,    6,    8,
                                                       10,  14,  18,  26,  34,   50,   66,   98,
                                                       130, 194, 322, 578, 1090, 2114, 6210, 22594};
constexpr std::array<std::uint8_t, 24> kInsertBits = {0, 0, 0, 0, 0, 0, 1, 1, 2,  2,  3,  3,
                                                      4, 4, 5, 5, 6, 7, 8, 9, 10, 12, 14, 24};
constexpr std::array<std::uint32_t, 24> kCopyBase = {2,  3,   4,   5,   6,   7,   8,    9,
                                                     10, 12,  14,  18,  22,  30,  38,   54,
                                                     70, 102, 134, 198, 326, 582, 1094, 2118};
constexpr std::array<std::uint8_t, 24> kCopyBits = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2,  2,
                                                    3, 3, 4, 4, 5, 5, 6, 7, 8, 9, 10, 24};

// For each of the 704 symbols, symbol >> 6 picks a cell whose two table entries give starting
// indices into the insert and copy tables. Bits 3 to 5 and bits 0 to 2 then offset within them.
// Symbol 200 falls in cell 3 with insert offset 1 and copy offset 0. Cells 0 and 1 reuse the last
// distance.
constexpr std::array<CommandInfo, kCommandAlphabet> make_commands() {
  constexpr std::array<std::uint8_t, 11> kInsertCell = {0, 0, 0, 0, 8, 8, 0, 16, 8, 16, 16};
  constexpr std::array<std::uint8_t, 11> kCopyCell = {0, 8, 0, 8, 0, 8, 16, 0, 16, 8, 16};
  std::array<CommandInfo, kCommandAlphabet> commands{};
  for (std::size_t symbol = 0; symbol < kCommandAlphabet; ++symbol) {
    const std::size_t cell = symbol >> 6;
    const std::size_t insert = kInsertCell[cell] + ((symbol >> 3) & 7);
    const std::size_t copy = kCopyCell[cell] + (symbol & 7);
    commands[symbol] = {kInsertBase[insert], kCopyBase[copy], kInsertBits[insert], kCopyBits[copy],
                        cell < 2};
  }
  return commands;
}
constexpr auto kCommands = make_commands();

enum Category { kLiteral = 0, kCommand = 1, kDistance = 2 };

class Decoder {
 public:
  Decoder(std::span<const std::uint8_t> stream, std::size_t initial_capacity) : reader_(stream) {
    // The caller's capacity is only a starting size, capped at the output limit, plus the copy
    // slack.
    out_.resize(std::min(initial_capacity, kBrotliMaxOutput) + kSlack);
  }

  std::optional<std::vector<std::uint8_t>> run() {
    if (!read_window()) {
      return std::nullopt;
    }
    for (;;) {
      // A last meta-block may be marked empty by a second bit, which ends the stream without a
      // length.
      const bool last = reader_.read(1) != 0;
      if (last && reader_.read(1) != 0) {
        break;
      }
      // Code 3 marks a metadata block. Otherwise the length takes 4 to 6 nibbles, and a zero top
      // nibble beyond four is rejected as non-minimal. The stored value is length − 1, so four
      // nibbles of 15 give 65536.
      const std::uint32_t nibbles_code = reader_.read(2);
      if (nibbles_code == 3) {
        if (!skip_metadata()) {
          return std::nullopt;
        }
      } else {
        std::size_t length = 0;
        const unsigned nibbles = nibbles_code + 4;
        for (unsigned i = 0; i < nibbles; ++i) {
          const std::uint32_t nibble = reader_.read(4);
          if (i + 1 == nibbles && nibbles > 4 && nibble == 0) {
            return std::nullopt;
          }
          length |= std::size_t{nibble} << (4 * i);
        }
        ++length;
        // The uncompressed flag exists only for meta-blocks that are not last.
        const bool uncompressed = !last && reader_.read(1) != 0;
        // The declared length is checked against the remaining allowed output before anything is
        // allocated; `pos_` never exceeds the limit, so the subtraction cannot wrap.
        if (reader_.overrun() || length > kBrotliMaxOutput - pos_) {
          return std::nullopt;
        }
        if (!(uncompressed ? copy_uncompressed(length) : decode_compressed(length))) {
          return std::nullopt;
        }
      }
      if (reader_.overrun()) {
        return std::nullopt;
      }
      if (last) {
        break;
      }
    }
    // After the last meta-block, the padding bits must be zero and no input bytes may remain.
    if (reader_.overrun() || !reader_.align_zero() || reader_.remaining_bytes() != 0) {
      return std::nullopt;
    }
    // Drops the slack and any unused reservation, leaving exactly the decoded bytes.
    out_.resize(pos_);
    return std::move(out_);
  }

 private:
  bool read_window() {
    unsigned bits = 16;
    if (reader_.read(1) != 0) {
      const std::uint32_t n = reader_.read(3);
      if (n != 0) {
        bits = 17 + n;
      } else {
        const std::uint32_t m = reader_.read(3);
        if (m == 1) {
          return false;  // the large-window variant, which RFC 7932 does not define
        }
        // Across the branches the window is 10 to 24 bits.
        bits = m == 0 ? 17 : 8 + m;
      }
    }
    // The usable window is 2^bits − 16; the default 16 bits gives 65520.
    max_backward_ = (std::size_t{1} << bits) - 16;
    return true;
  }

  // Makes room for output up to `end` (at most kBrotliMaxOutput) plus the slack of copies. The
  // buffer grows with the output actually produced, not with the lengths a stream declares.
  std::uint8_t* reserve(std::size_t end) {
    const std::size_t needed = end + kSlack;
    if (out_.size() < needed) {
      // Grows to at least double the current size, capped at the limit, so a stream written in
      // small pieces does not reallocate for each one.
      out_.resize(std::max(needed, std::min(out_.size() * 2, kBrotliMaxOutput + kSlack)));
    }
    return out_.data();
  }

  bool skip_metadata() {
    // A set reserved bit rejects the stream.
    if (reader_.read(1) != 0) {
      return false;
    }
    const std::uint32_t size_bytes = reader_.read(2);
    std::size_t length = 0;
    for (std::uint32_t i = 0; i < size_bytes; ++i) {
      const std::uint32_t byte = reader_.read(8);
      // Up to three length bytes, little-endian; a zero top byte beyond the first is rejected as
      // non-minimal, and any nonzero byte count stores length − 1.
      if (i + 1 == size_bytes && size_bytes > 1 && byte == 0) {
        return false;
      }
      length |= std::size_t{byte} << (8 * i);
    }
    if (size_bytes > 0) {
      ++length;
    }
    // Metadata starts at a byte boundary whose padding bits must be zero, and it must fit in the
    // remaining input.
    if (reader_.overrun() || !reader_.align_zero() || length > reader_.remaining_bytes()) {
      return false;
    }
    reader_.skip_bytes(length);
    return true;
  }

  bool copy_uncompressed(std::size_t length) {
    // Raw bytes also start at a zero-padded byte boundary and must all be present.
    if (!reader_.align_zero() || length > reader_.remaining_bytes()) {
      return false;
    }
    // Called for its resizing; the data pointer is read afterwards because the buffer may have
    // moved.
    reserve(pos_ + length);
    reader_.copy_bytes(out_.data() + pos_, length);
    pos_ += length;
    return true;
  }

  bool decode_compressed(std::size_t length);

  BitReader reader_;
  std::vector<std::uint8_t> out_;
  std::size_t pos_ = 0;
  std::size_t max_backward_ = 0;
  // The last four distances, most recent first.
  std::array<std::uint32_t, 4> distances_ = {4, 11, 15, 16};
  std::array<BlockSwitch, 3> blocks_;
  std::vector<std::uint8_t> literal_map_;
  std::vector<std::uint8_t> distance_map_;
  std::vector<std::uint8_t> context_modes_;
  HuffmanGroup literals_;
  HuffmanGroup commands_;
  HuffmanGroup distance_codes_;
};

// Copies `length` bytes from `distance` bytes back; may write up to 15 bytes past the end.
inline void copy_match(std::uint8_t* dst, std::size_t distance, std::size_t length) {
  const std::uint8_t* src = dst - distance;
  if (distance >= 16) {
    for (std::size_t i = 0; i < length; i += 16) {
      std::memcpy(dst + i, src + i, 16);
    }
  } else if (distance >= 8) {
    for (std::size_t i = 0; i < length; i += 8) {
      std::memcpy(dst + i, src + i, 8);
    }
  } else {
    for (std::size_t i = 0; i < length; ++i) {
      dst[i] = src[i];
    }
  }
}

bool Decoder::decode_compressed(std::size_t length) {
  // Headers come in category order: literals, commands, then distances.
  for (BlockSwitch& block : blocks_) {
    if (!block.read_header(reader_)) {
      return false;
    }
  }
  // Two postfix bits and a direct-code count shifted by them; postfix 2 with a 4-bit value of 3
  // gives 12 direct codes.
  const unsigned postfix_bits = reader_.read(2);
  const std::uint32_t direct = reader_.read(4) << postfix_bits;
  const std::uint32_t postfix_mask = (1u << postfix_bits) - 1;
  // One 2-bit context mode per literal block type.
  context_modes_.resize(blocks_[kLiteral].types);
  for (std::uint8_t& mode : context_modes_) {
    mode = static_cast<std::uint8_t>(reader_.read(2));
  }
  const std::uint32_t literal_trees = read_count_256(reader_);
  // Literal maps hold 64 contexts per block type and distance maps hold 4.
  if (!read_context_map(reader_, std::size_t{64} * blocks_[kLiteral].types, literal_trees,
                        literal_map_)) {
    return false;
  }
  const std::uint32_t distance_trees = read_count_256(reader_);
  if (!read_context_map(reader_, std::size_t{4} * blocks_[kDistance].types, distance_trees,
                        distance_map_)) {
    return false;
  }
  // With postfix 0 and no direct codes this is 16 + 0 + 48 = 64 symbols.
  const std::size_t distance_alphabet = 16 + direct + (std::size_t{48} << postfix_bits);
  // Commands have no context map; each command block type has its own tree.
  if (!read_group(reader_, kLiteralAlphabet, literal_trees, literals_) ||
      !read_group(reader_, kCommandAlphabet, blocks_[kCommand].types, commands_) ||
      !read_group(reader_, distance_alphabet, distance_trees, distance_codes_)) {
    return false;
  }

  BlockSwitch& literal_block = blocks_[kLiteral];
  BlockSwitch& command_block = blocks_[kCommand];
  BlockSwitch& distance_block = blocks_[kDistance];
  // Sized once for the whole meta-block where the input could plausibly fill it; a stream that
  // declares more than it carries grows the buffer only as it produces output.
  std::uint8_t* out = reserve(pos_ + std::min(length, reader_.remaining_bytes() * 32 + 4096));
  std::size_t pos = pos_;
  std::size_t remaining = length;
  // The two previous bytes, the literal context, carry over from earlier meta-blocks.
  std::uint8_t p1 = pos >= 1 ? out[pos - 1] : 0;
  std::uint8_t p2 = pos >= 2 ? out[pos - 2] : 0;
  // The loop keeps its state in locals: writes through `out` could alias members.
  BitReader reader = reader_;
  std::array<std::uint32_t, 4> last = distances_;
  const HuffmanEntry* const literal_base = literals_.entries.data();
  const std::uint32_t* const literal_offsets = literals_.offsets.data();
  const std::uint8_t* literal_context_map = literal_map_.data();
  // The lookup row has two halves of 256 entries, indexed by the previous byte and by the one
  // before it.
  const std::uint8_t* context_lookup = kContextLookup[context_modes_[0]].data();
  // A block type whose 64 contexts share one tree needs no context.
  auto single_tree = [&](std::uint32_t type) -> const HuffmanEntry* {
    const std::uint8_t* row = literal_map_.data() + std::size_t{64} * type;
    return std::all_of(row, row + 64, [&](std::uint8_t t) { return t == row[0]; })
               ? literal_base + literal_offsets[row[0]]
               : nullptr;
  };
  // A non-null tree lets literal decoding skip the context computation.
  const HuffmanEntry* literal_tree = single_tree(0);
  std::uint32_t literal_left = literal_block.remaining;
  std::uint32_t command_left = command_block.remaining;
  std::uint32_t distance_left = distance_block.remaining;
  const HuffmanEntry* command_tree = commands_.tree(0);

  // Every command produces a byte or reads bits: a dictionary word that transforms to nothing
  // lies over 34816 past the largest distance, which only a distance code with extra bits
  // reaches. So the work is bounded by the input and output sizes.
  while (remaining > 0) {
    if (reader.overrun()) {
      return false;
    }
    // When the current block's count runs out, the block type switches and its command tree is
    // used.
    if (command_left == 0) {
      command_block.switch_block(reader);
      command_left = command_block.remaining;
      command_tree = commands_.tree(command_block.type);
    }
    --command_left;
    const CommandInfo& command = kCommands[decode_symbol(command_tree, reader)];
    const std::size_t insert = command.insert_base + reader.read(command.insert_bits);
    const std::size_t copy = command.copy_base + reader.read(command.copy_bits);
    // Literals may never run past the meta-block's declared length.
    if (insert > remaining) {
      return false;
    }
    // Room for the literals and for the longest copy that may follow them.
    if (out_.size() < pos + insert + std::max(copy, brotli::kMaxTransformedLength) + kSlack) {
      out = reserve(pos +
                    std::min(remaining, insert + std::max(copy, brotli::kMaxTransformedLength)));
    }
    for (std::size_t i = 0; i < insert; ++i) {
      if (literal_left == 0) {
        literal_block.switch_block(reader);
        literal_left = literal_block.remaining;
        literal_context_map = literal_map_.data() + std::size_t{64} * literal_block.type;
        context_lookup = kContextLookup[context_modes_[literal_block.type]].data();
        literal_tree = single_tree(literal_block.type);
      }
      --literal_left;
      const HuffmanEntry* tree = literal_tree;
      if (tree == nullptr) {
        // ORs the two lookups taken from the previous two bytes, indexing this block type's row of
        // 64 tree numbers.
        const std::uint8_t context = context_lookup[p1] | context_lookup[256 + p2];
        tree = literal_base + literal_offsets[literal_context_map[context]];
      }
      const std::uint8_t byte = static_cast<std::uint8_t>(decode_symbol(tree, reader));
      out[pos++] = byte;
      p2 = p1;
      p1 = byte;
    }
    remaining -= insert;
    // A meta-block may end right after the literals; the command's copy part is then ignored.
    if (remaining == 0) {
      break;
    }

    std::size_t distance;
    bool push = false;
    if (command.last_distance) {
      distance = last[0];
    } else {
      if (distance_left == 0) {
        distance_block.switch_block(reader);
        distance_left = distance_block.remaining;
      }
      --distance_left;
      // Copy lengths 2, 3 and 4 give distance contexts 0, 1 and 2, and longer copies give 3;
      // copies are never shorter than 2.
      const std::size_t context = copy > 4 ? 3 : copy - 2;
      const std::uint32_t symbol = decode_symbol(
          distance_codes_.tree(distance_map_[std::size_t{4} * distance_block.type + context]),
          reader);
      // Symbols below 16 take one of the last four distances, chosen by kSlot, and add kDelta. A
      // result of zero or less rejects the stream, and only symbol 0 leaves the history unchanged.
      if (symbol < 16) {
        constexpr std::array<std::uint8_t, 16> kSlot = {0, 1, 2, 3, 0, 0, 0, 0,
                                                        0, 0, 1, 1, 1, 1, 1, 1};
        constexpr std::array<std::int8_t, 16> kDelta = {0,  0, 0,  0, -1, 1, -2, 2,
                                                        -3, 3, -1, 1, -2, 2, -3, 3};
        const std::int64_t value = std::int64_t{last[kSlot[symbol]]} + kDelta[symbol];
        if (value <= 0) {
          return false;
        }
        distance = static_cast<std::size_t>(value);
        push = symbol != 0;
      } else if (symbol < 16 + direct) {
        // Direct codes map symbol 16 to distance 1, 17 to 2, and so on.
        distance = symbol - 15;
        push = true;
      } else {
        // The remaining symbols split into postfix bits and a bucket, and the extra-bit count
        // grows by one every two buckets. With postfix 0 and no direct codes, symbol 16 gives code
        // 0, one extra bit and offset 0, so the distance is that bit + 1, which is 1 or 2.
        const std::uint32_t code = symbol - direct - 16;
        const unsigned extra_bits = 1 + (code >> (postfix_bits + 1));
        const std::uint64_t offset =
            ((std::uint64_t{2} + ((code >> postfix_bits) & 1)) << extra_bits) - 4;
        distance = static_cast<std::size_t>(((offset + reader.read(extra_bits)) << postfix_bits) +
                                            (code & postfix_mask) + direct + 1);
        push = true;
      }
    }

    // A distance beyond both the bytes written so far and the window addresses the static
    // dictionary instead.
    const std::size_t max_distance = std::min(pos, max_backward_);
    if (distance > max_distance) {
      // Dictionary references are valid only for copy lengths that are dictionary word lengths.
      if (copy < static_cast<std::size_t>(brotli::kMinWordLength) ||
          copy > static_cast<std::size_t>(brotli::kMaxWordLength)) {
        return false;
      }
      const int word_length = static_cast<int>(copy);
      // word_id counts from just past max_distance. Its low index_bits choose the word of that
      // length, and the higher bits choose the transform. Dictionary references never enter the
      // distance history.
      const std::size_t word_id = distance - max_distance - 1;
      const int index_bits = brotli::dictionary_word_bits(word_length);
      const std::size_t transform = word_id >> index_bits;
      if (transform >= static_cast<std::size_t>(brotli::kTransformCount)) {
        return false;
      }
      const std::size_t index = word_id & ((std::size_t{1} << index_bits) - 1);
      const std::uint8_t* word =
          brotli::dictionary().data() + brotli::dictionary_offset(word_length) + index * copy;
      std::uint8_t buffer[brotli::kMaxTransformedLength];
      const std::size_t n =
          brotli::transform_word(buffer, word, word_length, static_cast<int>(transform));
      // The transformed length, which can be zero, must fit the meta-block's remaining length; the
      // earlier reservation already covers it.
      if (n > remaining) {
        return false;
      }
      std::memcpy(out + pos, buffer, n);
      pos += n;
      remaining -= n;
    } else {
      if (copy > remaining) {
        return false;
      }
      if (push) {
        // Newest distance first; the oldest of the four is dropped.
        last = {static_cast<std::uint32_t>(distance), last[0], last[1], last[2]};
      }
      // For distance 1 the byte-by-byte path repeats one byte. At 8 or more, each chunk reads only
      // bytes already written, so overlapping copies still repeat the pattern, and the overshoot
      // lands in the slack.
      copy_match(out + pos, distance, copy);
      pos += copy;
      remaining -= copy;
    }
    // The context bytes are taken from the output because a copy or dictionary word may have
    // written them.
    p1 = pos >= 1 ? out[pos - 1] : 0;
    p2 = pos >= 2 ? out[pos - 2] : 0;
  }
  // State is written back only on success; on failure run returns nothing and this decoder is not
  // used again.
  reader_ = reader;
  distances_ = last;
  pos_ = pos;
  return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream,
                                                       std::size_t initial_capacity) {
  // Each call builds its own Decoder, so no state is shared between calls.
  Decoder decoder(stream, initial_capacity);
  return decoder.run();
}

}  // namespace zorvik
