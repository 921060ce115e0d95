#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace zorvik::brotli {

// Least-significant-bit-first reader over a complete buffer. Past the end it yields zero bits and
// remembers how far it went, so a decoder checks `overrun()` instead of testing every read.
class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> data) : data_(data.data()), size_(data.size()) {}

  // Keeps at least 56 bits in the accumulator.
  void refill() {
    if (size_ - next_ >= 8) {
      std::uint64_t word;
      std::memcpy(&word, data_ + next_, 8);
      if constexpr (std::endian::native == std::endian::big) {
        word = byteswap(word);
      }
      bits_ |= word << count_;
      next_ += (63 - count_) >> 3;
      count_ |= 56;
      return;
    }
    while (count_ <= 56) {
      std::uint64_t byte = 0;
      if (next_ < size_) {
        byte = data_[next_++];
      } else {
        ++padding_;
      }
      bits_ |= byte << count_;
      count_ += 8;
    }
  }

  std::uint32_t peek(unsigned n) const {
    return static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << n) - 1));
  }
  void drop(unsigned n) {
    bits_ >>= n;
    count_ -= n;
  }
  std::uint64_t bits() const { return bits_; }
  unsigned available() const { return count_; }

  // Reads up to 32 bits.
  std::uint32_t read(unsigned n) {
    if (count_ < n) {
      refill();
    }
    const std::uint32_t value = peek(n);
    drop(n);
    return value;
  }

  // Skips to the next byte boundary; true when the skipped bits were zero, as the format demands.
  bool align_zero() {
    const unsigned partial = count_ & 7;
    return read(partial) == 0;
  }

  // True once more bits were consumed than the input holds.
  bool overrun() const { return padding_ * 8 > count_; }

  // Bytes not yet consumed, after `align_zero`.
  std::size_t remaining_bytes() const {
    const std::size_t buffered = count_ / 8;
    return overrun() ? 0 : size_ - next_ + buffered - padding_;
  }

  // Copies `n` whole bytes (n <= remaining_bytes()) after `align_zero`.
  void copy_bytes(std::uint8_t* out, std::size_t n) {
    while (n > 0 && count_ >= 8) {
      *out++ = static_cast<std::uint8_t>(bits_);
      drop(8);
      --n;
    }
    if (n == 0) {
      return;
    }
    // The accumulator is empty now, and it holds no padding because n bytes remain.
    std::memcpy(out, data_ + next_, n);
    next_ += n;
    bits_ = 0;
    count_ = 0;
  }

  void skip_bytes(std::size_t n) {
    while (n > 0 && count_ >= 8) {
      drop(8);
      --n;
    }
    next_ += n;
    if (n > 0) {
      bits_ = 0;
      count_ = 0;
    }
  }

 private:
  static std::uint64_t byteswap(std::uint64_t v) {
    std::uint64_t r = 0;
    for (int i = 0; i < 8; ++i) {
      r = (r << 8) | ((v >> (8 * i)) & 0xFF);
    }
    return r;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t next_ = 0;
  std::uint64_t bits_ = 0;
  unsigned count_ = 0;
  std::size_t padding_ = 0;
};

}  // namespace zorvik::brotli
