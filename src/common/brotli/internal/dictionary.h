#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The static dictionary and word transforms of RFC 7932 (sections 8 and Appendices A, B).
namespace zorvik::brotli {

inline constexpr std::size_t kDictionarySize = 122784;
inline constexpr int kMinWordLength = 4;
inline constexpr int kMaxWordLength = 24;
inline constexpr int kTransformCount = 121;
// Longest prefix (" the ") + longest word + longest suffix (" of the ").
inline constexpr std::size_t kMaxTransformedLength = 5 + kMaxWordLength + 8;

std::span<const std::uint8_t, kDictionarySize> dictionary();

// NDBITS: log2 of the number of words of `length` (kMinWordLength..kMaxWordLength).
int dictionary_word_bits(int length);
// DOFFSET: where the words of `length` begin in the dictionary.
std::uint32_t dictionary_offset(int length);

// Writes transform `id` (0..kTransformCount-1) of the `length` bytes at `word` to `out`, which has
// room for kMaxTransformedLength bytes, and returns the number of bytes written.
std::size_t transform_word(std::uint8_t* out, const std::uint8_t* word, int length, int id);

}  // namespace zorvik::brotli
