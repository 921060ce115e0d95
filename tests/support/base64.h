/*
 * Encodes and decodes Base64 with the standard alphabet and '=' padding. The encoder turns each
 * three bytes into four characters and pads a one- or two-byte tail. The decoder skips every
 * character outside the alphabet, so '=' and whitespace are ignored. It gathers six bits per
 * character and writes three bytes for each four characters, plus one or two bytes for a trailing
 * two or three.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Base64 (RFC 4648) for test programs that speak JSON protocols with byte payloads.
namespace zorvik::testing {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

inline std::string base64_encode(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // Three bytes form 24 bits split into four 6-bit indices; "Man" (0x4D616E) gives "TWFu".
    const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int shift : {18, 12, 6, 0})
      out += kBase64[(n >> shift) & 63];
  }
  // One byte left gives two characters and "==".
  if (i + 1 == bytes.size()) {
    const std::uint32_t n = bytes[i] << 16;
    out += kBase64[(n >> 18) & 63];
    out += kBase64[(n >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += kBase64[(n >> 18) & 63];
    out += kBase64[(n >> 12) & 63];
    out += kBase64[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

inline std::vector<std::uint8_t> base64_decode(std::string_view text) {
  std::vector<std::uint8_t> out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    // The search covers only the 64 alphabet characters, so the array's terminating NUL never
    // matches.
    const char* at = std::char_traits<char>::find(kBase64, 64, c);
    if (!at)
      continue;  // padding
    bits = (bits << 6) | static_cast<std::uint32_t>(at - kBase64);
    if (++count == 4) {
      out.push_back(static_cast<std::uint8_t>(bits >> 16));
      out.push_back(static_cast<std::uint8_t>(bits >> 8));
      out.push_back(static_cast<std::uint8_t>(bits));
      bits = 0;
      count = 0;
    }
  }
  // Three leftover characters hold 18 bits, giving two bytes with the low 2 bits dropped. Two
  // characters hold 12 bits, giving one byte with the low 4 bits dropped. A single leftover
  // character yields nothing.
  if (count == 3) {
    out.push_back(static_cast<std::uint8_t>(bits >> 10));
    out.push_back(static_cast<std::uint8_t>(bits >> 2));
  } else if (count == 2) {
    out.push_back(static_cast<std::uint8_t>(bits >> 4));
  }
  return out;
}

}  // namespace zorvik::testing
