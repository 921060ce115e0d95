/*
 * Compares the decoder's built-in tables with libbrotli's: the static dictionary with its
 * per-length word bits and offsets, every word transform, and the context lookup table. The
 * reference side reaches libbrotlicommon through C declarations written here, so the
 * BrotliDictionary layout must match the library's for its fields to read correctly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "common/brotli/internal/context.h"
#include "common/brotli/internal/dictionary.h"

// libbrotlicommon exports these without declaring them in its installed headers.
extern "C" {
// Mirrors the library's dictionary descriptor field by field; the test reads all four fields.
struct BrotliDictionary {
  std::uint8_t size_bits_by_length[32];
  std::uint32_t offsets_by_length[32];
  std::size_t data_size;
  const std::uint8_t* data;
};
const BrotliDictionary* BrotliGetDictionary(void);
struct BrotliTransforms;
const BrotliTransforms* BrotliGetTransforms(void);
int BrotliTransformDictionaryWord(std::uint8_t* dst, const std::uint8_t* word, int len,
                                  const BrotliTransforms* transforms, int transform_idx);
// Four 512-entry tables stored back to back, indexed below as mode * 512 + i.
extern const std::uint8_t _kBrotliContextLookupTable[2048];
}

namespace zorvik::brotli {
namespace {

TEST(BrotliTables, DictionaryIsLibbrotlisByteForByte) {
  const BrotliDictionary* reference = BrotliGetDictionary();
  ASSERT_EQ(reference->data_size, kDictionarySize);
  EXPECT_EQ(std::memcmp(reference->data, dictionary().data(), kDictionarySize), 0);
  // Only word lengths from kMinWordLength to kMaxWordLength are compared; the other slots of the
  // 32-entry arrays are not checked.
  for (int length = kMinWordLength; length <= kMaxWordLength; ++length) {
    EXPECT_EQ(reference->size_bits_by_length[length], dictionary_word_bits(length)) << length;
    EXPECT_EQ(reference->offsets_by_length[length], dictionary_offset(length)) << length;
  }
}

// Every transform on words of every length, including words whose transformed form is empty
// and multi-byte characters that upper-casing changes.
TEST(BrotliTables, TransformsMatchLibbrotli) {
  const BrotliTransforms* transforms = BrotliGetTransforms();
  for (int length = kMinWordLength; length <= kMaxWordLength; ++length) {
    // A length with b word bits has 1 << b words; every seventh word from index 0 is tested.
    const int words = 1 << dictionary_word_bits(length);
    for (int index = 0; index < words; index += 7) {
      const std::uint8_t* word = dictionary().data() + dictionary_offset(length) +
                                 static_cast<std::size_t>(index * length);
      for (int id = 0; id < kTransformCount; ++id) {
        std::uint8_t expected[64] = {};
        std::uint8_t actual[kMaxTransformedLength] = {};
        const int expected_length =
            BrotliTransformDictionaryWord(expected, word, length, transforms, id);
        const std::size_t actual_length = transform_word(actual, word, length, id);
        // Lengths are compared before bytes, so the memcmp below covers only the transformed
        // length and not the zeroed rest of either buffer.
        ASSERT_EQ(static_cast<std::size_t>(expected_length), actual_length)
            << "length " << length << " word " << index << " transform " << id;
        ASSERT_EQ(std::memcmp(expected, actual, actual_length), 0)
            << "length " << length << " word " << index << " transform " << id;
      }
    }
  }
}

TEST(BrotliTables, ContextLookupMatchesLibbrotli) {
  for (int mode = 0; mode < 4; ++mode) {
    for (int i = 0; i < 512; ++i) {
      ASSERT_EQ(kContextLookup[mode][i], _kBrotliContextLookupTable[mode * 512 + i])
          << "mode " << mode << " index " << i;
    }
  }
}

}  // namespace
}  // namespace zorvik::brotli
