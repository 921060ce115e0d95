/*
 * Generates repeatable test inputs of several kinds and wraps libbrotli as a reference encoder and
 * decoder. Each make_* generator seeds its own std::mt19937, so the same size and seed give the
 * same bytes. Every generator except make_html returns exactly the requested size. encode feeds
 * input through libbrotli's streaming encoder in chunks and can insert flushes or metadata blocks
 * between them. reference_decode runs libbrotli's streaming decoder to produce a verdict that
 * tests compare with the decoder under test.
 */
#pragma once

// Inputs and a reference codec (libbrotli) for the Brotli decoder's tests, benchmark and fuzzer.

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik::brotli_corpus {

using Bytes = std::vector<std::uint8_t>;

// Copies the characters of text onto the end of out as raw bytes, so UTF-8 text is appended byte
// for byte.
inline void append(Bytes& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

// Word pool for make_text; two entries contain a space, so a single pick can add two words.
inline constexpr std::string_view kWords[] = {"the",         "of",
                                              "and",         "to",
                                              "in",          "time",
                                              "people",      "year",
                                              "window",      "shell",
                                              "page",        "request",
                                              "origin",      "server",
                                              "client",      "connect",
                                              "between",     "through",
                                              "because",     "however",
                                              "without",     "another",
                                              "during",      "against",
                                              "Brotli",      "Lunavel",
                                              "Zorvik",      "dictionary",
                                              "transform",   "context",
                                              "decoder",     "stream",
                                              "information", "international",
                                              "development", "understanding",
                                              "the first",   "is not"};

// English-like prose with punctuation, capitals and numbers.
inline Bytes make_text(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out;
  bool sentence_start = true;
  while (out.size() < size) {
    // Words are drawn uniformly from kWords, and the first letter is capitalised only at a
    // sentence start: the first word and any word after a full stop.
    std::string word(kWords[rng() % std::size(kWords)]);
    if (sentence_start) {
      word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    }
    append(out, word);
    // r is uniform over 0..19. r == 0 ends the sentence with ". " (about one word in 20), r == 1
    // adds a comma, r == 2 puts a number from 0 to 1999 between spaces, and the other 17 values
    // give a plain space.
    const unsigned r = rng() % 20;
    sentence_start = r == 0;
    append(out, r == 0   ? ". "
                : r == 1 ? ", "
                : r == 2 ? " " + std::to_string(rng() % 2000) + " "
                         : " ");
    // Independently of r, about one word in 90 is followed by a blank line.
    if (rng() % 90 == 0) {
      append(out, "\n\n");
    }
  }
  // The last word or separator usually overshoots, so the result is cut to exactly size bytes;
  // size 0 never enters the loop and gives an empty result.
  out.resize(size);
  return out;
}

// Chinese text in UTF-8 mixed with ASCII, as the shell's own page holds.
inline Bytes make_utf8_text(std::size_t size, std::uint32_t seed) {
  static constexpr std::string_view kPhrases[] = {"正在连接 ", "前端",       "占位页面",
                                                  "窗口",      "在线客户端", "Lunavel ",
                                                  "构建期间",  "不会显示。", "quorin.site…"};
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < size) {
    append(out, kPhrases[rng() % std::size(kPhrases)]);
  }
  // Cutting to size can split the last multi-byte character, so the tail may end in a partial
  // UTF-8 sequence.
  out.resize(size);
  return out;
}

// Builds an HTML page of repeated items, each with a link and a paragraph. Anchor text comes from
// make_text and paragraph text from make_utf8_text, and both are seeded from this function's own
// generator.
inline Bytes make_html(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out;
  append(out,
         "<!doctype html>\n<html lang=\"en\">\n<head>\n  <meta charset=\"utf-8\"/>\n"
         "  <title>Zorvik</title>\n</head>\n<body>\n");
  // Gives every item a distinct id: n0, n1, and so on.
  int id = 0;
  // An item is added only while more than 32 bytes of room remain, and one item can be much longer
  // than 32 bytes. The page is not trimmed, so its length only approximates size and may exceed
  // it. A small size gives a page with no items at all.
  while (out.size() + 32 < size) {
    append(out, "  <div class=\"item item-" + std::to_string(rng() % 7) + "\" id=\"n" +
                    std::to_string(id++) + "\">\n    <a href=\"https://quorin.site/vantor/" +
                    std::to_string(rng() % 500) + "\">");
    const Bytes text = make_text(20 + rng() % 120, static_cast<std::uint32_t>(rng()));
    out.insert(out.end(), text.begin(), text.end());
    append(out, "</a>\n    <p style=\"color: #697176\">");
    // rng() % 60 can be 0, which gives an empty paragraph.
    const Bytes more = make_utf8_text(rng() % 60, static_cast<std::uint32_t>(rng()));
    out.insert(out.end(), more.begin(), more.end());
    append(out, "</p>\n  </div>\n");
  }
  append(out, "</body>\n</html>\n");
  return out;
}

// Structured binary: records of little-endian integers and floats with slowly varying fields.
inline Bytes make_binary(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out;
  std::uint32_t counter = 0;
  while (out.size() < size) {
    // Each record is 20 bytes: four 32-bit fields written low byte first, then a 4-byte float.
    // Record 0 holds counter 0 and float 0.25, and record 1 holds counter 1 and float 0.5, because
    // the counter is incremented before the float is computed.
    const std::uint32_t fields[4] = {counter++, static_cast<std::uint32_t>(rng() % 256),
                                     0xDEADBEEFu, static_cast<std::uint32_t>(rng())};
    for (std::uint32_t f : fields) {
      for (int b = 0; b < 4; ++b) {
        out.push_back(static_cast<std::uint8_t>(f >> (8 * b)));
      }
    }
    const float value = static_cast<float>(counter) * 0.25f;
    // The float's bytes are copied in the host's own byte order.
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof value);
  }
  out.resize(size);
  return out;
}

// Every byte is the low 8 bits of a fresh generator output, giving data with little for the
// encoder to exploit.
inline Bytes make_random(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (auto& b : out) {
    b = static_cast<std::uint8_t>(rng());
  }
  return out;
}

// Repeats unit and cuts at size; for example, size 7 and unit "abc" give "abcabca". The reserve
// covers the last append, which overshoots size by less than unit.size() bytes.
inline Bytes make_repetitive(std::size_t size, std::string_view unit) {
  Bytes out;
  out.reserve(size + unit.size());
  while (out.size() < size) {
    append(out, unit);
  }
  out.resize(size);
  return out;
}

// Settings that encode passes to libbrotli's encoder; the defaults are quality 11, a 22-bit window
// and generic mode.
struct EncodeOptions {
  int quality = 11;
  int window = 22;
  BrotliEncoderMode mode = BROTLI_MODE_GENERIC;
  int block_bits = 0;  // 0: the encoder's choice
  int postfix = -1;    // -1: the encoder's choice
  // -1 means the encoder's choice, as for postfix; the Brotli format needs it to be a multiple of
  // 1 << postfix.
  int direct = -1;
  bool disable_literal_context = false;
  bool large_window = false;
  std::size_t flush_every = 0;     // flush (an empty metadata block) after this many input bytes
  std::size_t metadata_every = 0;  // emit a metadata block after this many input bytes
};

// Compresses with libbrotli's streaming encoder.
inline Bytes encode(std::span<const std::uint8_t> input, const EncodeOptions& options = {}) {
  BrotliEncoderState* state = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
  BrotliEncoderSetParameter(state, BROTLI_PARAM_QUALITY,
                            static_cast<std::uint32_t>(options.quality));
  BrotliEncoderSetParameter(state, BROTLI_PARAM_LGWIN, static_cast<std::uint32_t>(options.window));
  BrotliEncoderSetParameter(state, BROTLI_PARAM_MODE, options.mode);
  BrotliEncoderSetParameter(state, BROTLI_PARAM_SIZE_HINT,
                            static_cast<std::uint32_t>(input.size()));
  // The optional parameters are set only when given, which leaves libbrotli's defaults in place
  // otherwise.
  if (options.block_bits != 0) {
    BrotliEncoderSetParameter(state, BROTLI_PARAM_LGBLOCK,
                              static_cast<std::uint32_t>(options.block_bits));
  }
  if (options.postfix >= 0) {
    BrotliEncoderSetParameter(state, BROTLI_PARAM_NPOSTFIX,
                              static_cast<std::uint32_t>(options.postfix));
  }
  if (options.direct >= 0) {
    BrotliEncoderSetParameter(state, BROTLI_PARAM_NDIRECT,
                              static_cast<std::uint32_t>(options.direct));
  }
  BrotliEncoderSetParameter(state, BROTLI_PARAM_DISABLE_LITERAL_CONTEXT_MODELING,
                            options.disable_literal_context ? 1 : 0);
  BrotliEncoderSetParameter(state, BROTLI_PARAM_LARGE_WINDOW, options.large_window ? 1 : 0);

  Bytes out;
  std::uint8_t buffer[65536];
  // Drives one operation to completion: it calls the stream compressor repeatedly and drains up to
  // 64 KiB of output into out after each call. It stops once all of data is consumed and the
  // encoder holds no pending output, or, for FINISH, once the stream is complete. A failed call
  // aborts the process.
  auto run = [&](BrotliEncoderOperation op, const std::uint8_t* data, std::size_t size) {
    std::size_t available_in = size;
    const std::uint8_t* next_in = data;
    for (;;) {
      std::size_t available_out = sizeof buffer;
      std::uint8_t* next_out = buffer;
      if (!BrotliEncoderCompressStream(state, op, &available_in, &next_in, &available_out,
                                       &next_out, nullptr)) {
        std::abort();
      }
      out.insert(out.end(), buffer, next_out);
      // Checking only available_in would stop too early: the encoder can take all input yet still
      // hold output, or still owe the final bytes for FINISH.
      const bool settled = op == BROTLI_OPERATION_FINISH ? BrotliEncoderIsFinished(state)
                                                         : !BrotliEncoderHasMoreOutput(state);
      if (available_in == 0 && settled) {
        break;
      }
    }
  };
  // Input is cut into chunks of flush_every bytes, else metadata_every bytes, else one chunk
  // holding everything. When both are set, chunks follow flush_every and each chunk gets a flush
  // and then a metadata block. For example, 10000 bytes with flush_every 3000 give chunks of 3000,
  // 3000, 3000 and 1000, each followed by a flush.
  const std::size_t step = options.flush_every != 0      ? options.flush_every
                           : options.metadata_every != 0 ? options.metadata_every
                                                         : input.size();
  std::size_t done = 0;
  int chunk = 0;
  // Empty input skips this loop, so the stream is only what FINISH emits.
  while (done < input.size()) {
    const std::size_t n = std::min(step, input.size() - done);
    run(BROTLI_OPERATION_PROCESS, input.data() + done, n);
    done += n;
    if (options.flush_every != 0) {
      run(BROTLI_OPERATION_FLUSH, nullptr, 0);
    }
    if (options.metadata_every != 0) {
      // Each metadata block carries a numbered note: "metadata block 0", "metadata block 1", and
      // so on.
      const std::string note = "metadata block " + std::to_string(chunk++);
      run(BROTLI_OPERATION_EMIT_METADATA, reinterpret_cast<const std::uint8_t*>(note.data()),
          note.size());
    }
  }
  run(BROTLI_OPERATION_FINISH, nullptr, 0);
  BrotliEncoderDestroyInstance(state);
  return out;
}

// libbrotli's verdict: the output of a complete stream with nothing after it, else absent.
// Output beyond `cap` bytes counts as failure, as it does for the decoder under test.
inline std::optional<Bytes> reference_decode(std::span<const std::uint8_t> stream,
                                             std::size_t cap = std::size_t{1} << 30) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  Bytes out;
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  std::uint8_t buffer[65536];
  BrotliDecoderResult result;
  // The loop goes on only while the decoder wants more output room and the cap is not yet
  // exceeded. A stream that keeps expanding therefore stops at most one 64 KiB buffer past cap.
  do {
    std::size_t available_out = sizeof buffer;
    std::uint8_t* next_out = buffer;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    out.insert(out.end(), buffer, next_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT && out.size() <= cap);
  BrotliDecoderDestroyInstance(state);
  // Success needs three things: the decoder finished the stream, no input bytes are left over and
  // the output fits within cap. A truncated stream ends wanting more input and so is absent, as is
  // a stream stopped by the cap.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0 || out.size() > cap) {
    return std::nullopt;
  }
  return out;
}

}  // namespace zorvik::brotli_corpus
