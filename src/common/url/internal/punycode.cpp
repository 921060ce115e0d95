/*
 * Encodes and decodes Punycode labels: the basic ASCII code points come first, then
 * variable-length base-36 integers that say where each other code point is inserted. Both
 * directions share threshold() and adapt(), which retune the digit thresholds after each code
 * point. Any arithmetic that would pass the 32-bit range yields nullopt.
 */
#include "common/url/internal/punycode.h"

#include <cstdint>
#include <limits>

namespace zorvik {
namespace {

// The Punycode parameters of Bootstring.
constexpr std::uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
constexpr std::uint32_t kInitialBias = 72, kInitialN = 128;
constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

// For example, adapt(1000, 2, false) halves to 500 and adds 500 / 2 to reach 750. One division by
// 35 gives 21 with k = 36, so the result is 36 + 36 * 21 / 59 = 48.
std::uint32_t adapt(std::uint32_t delta, std::uint32_t num_points, bool first_time) {
  delta = first_time ? delta / kDamp : delta / 2;
  delta += delta / num_points;
  std::uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

int digit_value(char c) {
  // Digits are read regardless of case: letters give 0–25 and "0"–"9" give 26–35.
  if (c >= '0' && c <= '9')
    return c - '0' + 26;
  if (c >= 'a' && c <= 'z')
    return c - 'a';
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  return -1;
}

char digit_char(std::uint32_t d) {
  // Produces lowercase letters only.
  return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26));
}

std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
  // Clamps k - bias into [1, 26].
  if (k <= bias)
    return kTMin;
  if (k >= bias + kTMax)
    return kTMax;
  return k - bias;
}

}  // namespace

std::optional<std::u32string> punycode_decode(std::string_view input) {
  std::u32string output;
  // Everything before the last "-" is basic; with no "-", the whole input is encoded digits.
  std::size_t basic_end = input.rfind('-');
  std::size_t pos = 0;
  if (basic_end != std::string_view::npos) {
    for (std::size_t i = 0; i < basic_end; ++i) {
      auto c = static_cast<unsigned char>(input[i]);
      if (c >= 0x80)
        return std::nullopt;
      output += c;
    }
    pos = basic_end + 1;
  }
  std::uint32_t n = kInitialN, i = 0, bias = kInitialBias;
  while (pos < input.size()) {
    std::uint32_t old_i = i, w = 1;
    // Each digit adds d * w. The integer ends at the first digit below its threshold, and the
    // weight grows by 36 - t per digit; the checks run before each add and multiply.
    for (std::uint32_t k = kBase;; k += kBase) {
      if (pos >= input.size())
        return std::nullopt;
      int digit = digit_value(input[pos++]);
      if (digit < 0)
        return std::nullopt;
      auto d = static_cast<std::uint32_t>(digit);
      if (d > (kMax - i) / w)
        return std::nullopt;
      i += d * w;
      std::uint32_t t = threshold(k, bias);
      if (d < t)
        break;
      if (w > kMax / (kBase - t))
        return std::nullopt;
      w *= kBase - t;
    }
    // The length counts the code point about to be inserted. i / length advances n, and i % length
    // is the insertion position.
    auto length = static_cast<std::uint32_t>(output.size() + 1);
    bias = adapt(i - old_i, length, old_i == 0);
    if (i / length > kMax - n)
      return std::nullopt;
    n += i / length;
    i %= length;
    // Surrogates and values above 0x10FFFF are refused.
    if (n > 0x10ffff || (n >= 0xd800 && n <= 0xdfff))
      return std::nullopt;
    output.insert(output.begin() + i, static_cast<char32_t>(n));
    ++i;
  }
  return output;
}

std::optional<std::string> punycode_encode(std::u32string_view input) {
  std::string output;
  // For example, "ü" (252) has no basic code points, so no "-" is written. The delta is (252 -
  // 128) * 1 = 124, which encodes as "t", "d", "a", giving "tda".
  for (char32_t c : input) {
    if (c < 0x80)
      output += static_cast<char>(c);
  }
  auto basic = static_cast<std::uint32_t>(output.size());
  std::uint32_t handled = basic;
  if (basic > 0)
    output += '-';
  std::uint32_t n = kInitialN, delta = 0, bias = kInitialBias;
  while (handled < input.size()) {
    // m is the smallest code point not yet handled.
    std::uint32_t m = kMax;
    for (char32_t c : input) {
      if (c >= n && c < m)
        m = c;
    }
    if (m - n > (kMax - delta) / (handled + 1))
      return std::nullopt;
    // Skips (m - n) rounds of insertion states, one per handled code point plus one.
    delta += (m - n) * (handled + 1);
    n = m;
    for (char32_t c : input) {
      // Each already-handled code point before an occurrence of n adds one to the delta.
      if (c < n && ++delta == 0)
        return std::nullopt;
      if (c == n) {
        std::uint32_t q = delta;
        for (std::uint32_t k = kBase;; k += kBase) {
          std::uint32_t t = threshold(k, bias);
          if (q < t)
            break;
          output += digit_char(t + (q - t) % (kBase - t));
          q = (q - t) / (kBase - t);
        }
        output += digit_char(q);
        // The first adapt after the basic code points uses the larger damping.
        bias = adapt(delta, handled + 1, handled == basic);
        delta = 0;
        ++handled;
      }
    }
    ++delta;
    ++n;
  }
  return output;
}

}  // namespace zorvik
