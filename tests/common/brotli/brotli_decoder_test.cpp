/*
 * Checks the decoder under test, brotli_decode, against libbrotli. Streams that libbrotli encodes
 * at many settings must round-trip exactly. Hand-built streams, truncated streams and corrupted
 * streams must get libbrotli's accept or reject verdict, and output past kBrotliMaxOutput must be
 * refused. Inputs come from the brotli_corpus generators, and failure_fixtures supplies the small
 * valid streams that the damage tests start from. A final test runs a Node script over inputs in a
 * temporary directory and decodes each .br file it leaves.
 */
#include "common/brotli/decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/brotli/brotli_corpus.h"

namespace zorvik {
namespace {

using brotli_corpus::Bytes;
using brotli_corpus::EncodeOptions;

// Decodes with both decoders and demands the same verdict and, on success, the same bytes.
void expect_agreement(std::span<const std::uint8_t> stream, const std::string& label) {
  // Both decoders use kBrotliMaxOutput as the limit, so a stream that decodes only past that size
  // fails on both sides.
  const auto expected = brotli_corpus::reference_decode(stream, kBrotliMaxOutput);
  const auto actual = brotli_decode(stream);
  ASSERT_EQ(expected.has_value(), actual.has_value()) << label;
  if (expected) {
    // Reached only when both have values, because the verdicts were asserted equal just above.
    ASSERT_TRUE(*expected == *actual) << label;
  }
}

// Encodes input with libbrotli and requires the decoder under test to return exactly input; the
// failure message also reports the stream size.
void expect_round_trip(const Bytes& input, const EncodeOptions& options, const std::string& label) {
  const Bytes stream = brotli_corpus::encode(input, options);
  const auto decoded = brotli_decode(stream, stream.size());
  ASSERT_TRUE(decoded.has_value()) << label << " (" << stream.size() << " bytes)";
  // Comparing sizes first gives a more telling message when only the length differs.
  ASSERT_EQ(decoded->size(), input.size()) << label;
  ASSERT_TRUE(*decoded == input) << label;
}

struct Sample {
  std::string name;
  Bytes bytes;
};

// One sample from each generator, plus one-byte and empty edge cases.
std::vector<Sample> small_samples() {
  using namespace brotli_corpus;
  return {
      {"text", make_text(24000, 1)},     {"html", make_html(20000, 2)},
      {"utf8", make_utf8_text(9000, 3)}, {"binary", make_binary(16000, 4)},
      {"random", make_random(3000, 5)},  {"repetitive", make_repetitive(12000, "abcabd")},
      {"one byte", Bytes{'x'}},          {"empty", Bytes{}},
  };
}

// Every quality at every window size on small inputs of each kind.
TEST(BrotliDecoder, DecodesEveryQualityAndWindow) {
  const std::vector<Sample> samples = small_samples();
  // 12 qualities times 15 windows (10 to 24) times 8 samples, before the skip rule below.
  for (int quality = 0; quality <= 11; ++quality) {
    for (int window = 10; window <= 24; ++window) {
      for (const Sample& sample : samples) {
        // The slowest qualities see a subset of windows; the rest see them all.
        if (quality >= 10 && window % 3 != 1 && sample.bytes.size() > 10000) {
          // Only windows 10, 13, 16, 19 and 22 satisfy window % 3 == 1. At qualities 10 and 11,
          // the text, html, binary and repetitive samples therefore run at 5 of the 15 windows,
          // while utf8, random, one byte and empty run at all 15.
          continue;
        }
        EncodeOptions options;
        options.quality = quality;
        options.window = window;
        expect_round_trip(
            sample.bytes, options,
            sample.name + " q" + std::to_string(quality) + " w" + std::to_string(window));
      }
    }
  }
}

// A few MiB of mixed content at sampled points of the grid.
TEST(BrotliDecoder, DecodesLargeInputs) {
  using namespace brotli_corpus;
  // About 3 MiB in all: roughly 1 MiB of HTML, then 1 MiB of text, 512 KiB of binary, 256 KiB of
  // random bytes and 256 KiB of one repeated byte.
  Bytes big = make_html(1 << 20, 10);
  for (const Bytes& part : {make_text(1 << 20, 11), make_binary(512 << 10, 12),
                            make_random(256 << 10, 13), make_repetitive(256 << 10, "z")}) {
    big.insert(big.end(), part.begin(), part.end());
  }
  const struct {
    int quality;
    int window;
  } points[] = {{0, 10}, {1, 24}, {2, 16}, {4, 22}, {5, 18}, {6, 24}, {9, 20}, {9, 24}};
  for (const auto& point : points) {
    EncodeOptions options;
    options.quality = point.quality;
    options.window = point.window;
    expect_round_trip(
        big, options,
        "mixed q" + std::to_string(point.quality) + " w" + std::to_string(point.window));
  }
  EncodeOptions best;
  best.quality = 11;
  best.window = 24;
  // Quality 11 runs only on the first 1 MiB of the mix.
  expect_round_trip(Bytes(big.begin(), big.begin() + (1 << 20)), best, "html 1 MiB q11 w24");
}

// Encoder settings that shape the stream: modes, block sizes, distance parameters, literal
// context modelling off, and streams cut by flushes (empty metadata blocks) or carrying
// metadata blocks.
TEST(BrotliDecoder, DecodesEncoderVariants) {
  using namespace brotli_corpus;
  const Bytes html = make_html(60000, 20);
  const Bytes binary = make_binary(40000, 21);
  std::vector<std::pair<std::string, EncodeOptions>> variants;
  // Starts from default options, lets tweak change some fields, and records the result under name.
  auto add = [&](std::string name, auto tweak) {
    EncodeOptions options;
    tweak(options);
    variants.emplace_back(std::move(name), options);
  };
  add("text mode", [](EncodeOptions& o) { o.mode = BROTLI_MODE_TEXT; });
  add("font mode", [](EncodeOptions& o) { o.mode = BROTLI_MODE_FONT; });
  add("small blocks", [](EncodeOptions& o) {
    o.block_bits = 16;
    o.quality = 9;
  });
  add("large blocks", [](EncodeOptions& o) {
    o.block_bits = 24;
    o.quality = 5;
  });
  add("no literal context", [](EncodeOptions& o) { o.disable_literal_context = true; });
  // Shifting direct by postfix keeps NDIRECT a multiple of 1 << NPOSTFIX and at most 15 <<
  // NPOSTFIX, as the format requires. For example, postfix 2 with direct 12 gives 48, and the
  // label shows the shifted value.
  for (int postfix = 0; postfix <= 3; ++postfix) {
    for (int direct : {0, 4, 12, 15}) {
      add("postfix " + std::to_string(postfix) + " direct " + std::to_string(direct << postfix),
          [=](EncodeOptions& o) {
            o.quality = 10;
            o.postfix = postfix;
            o.direct = direct << postfix;
          });
    }
  }
  add("flushed", [](EncodeOptions& o) {
    o.flush_every = 3000;
    o.quality = 6;
  });
  // Quality stays at its default of 11.
  add("flushed q11", [](EncodeOptions& o) { o.flush_every = 7000; });
  add("metadata", [](EncodeOptions& o) {
    o.metadata_every = 5000;
    o.quality = 4;
  });
  // The 24 variants each run on both inputs.
  for (const auto& [name, options] : variants) {
    expect_round_trip(html, options, "html " + name);
    expect_round_trip(binary, options, "binary " + name);
  }
}

// Writes fields least significant bit first, as the format does.
class BitWriter {
 public:
  // Appends the low bits of value, lowest first, and starts a fresh zero byte whenever the bit
  // count reaches a byte boundary. For example, put(1, 1).put(3, 2) gives the single byte 0x07.
  BitWriter& put(std::uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) {
      if (count_ % 8 == 0) {
        bytes_.push_back(0);
      }
      bytes_.back() |= static_cast<std::uint8_t>(((value >> i) & 1u) << (count_ % 8));
      ++count_;
    }
    return *this;
  }
  BitWriter& align() {
    // Rounds the bit count up to a multiple of 8; the skipped bits stay zero because every byte
    // starts at zero.
    count_ = (count_ + 7) / 8 * 8;
    return *this;
  }
  // Aligns first, then appends text as whole bytes and advances the count by 8 bits per byte.
  BitWriter& raw(std::string_view text) {
    align();
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    count_ += 8 * text.size();
    return *this;
  }
  Bytes bytes() const { return bytes_; }

 private:
  Bytes bytes_;
  // Bits written so far; bytes_ always holds count_ / 8 bytes, rounded up.
  std::size_t count_ = 0;
};

// Window 16, then meta-block headers written by hand.
BitWriter window16() {
  // A single zero bit selects the 16-bit window.
  return BitWriter().put(0, 1);
}
// Writes a non-last meta-block header: MNIBBLES code 0 (four nibbles), MLEN - 1 in 16 bits,
// ISUNCOMPRESSED set, then the aligned raw bytes. text must be 1 to 65536 bytes long for the
// 16-bit field to hold it.
BitWriter& uncompressed(BitWriter& w, std::string_view text) {
  return w.put(0, 1)
      .put(0, 2)
      .put(static_cast<std::uint32_t>(text.size() - 1), 16)
      .put(1, 1)
      .raw(text);
}
// Writes ISLAST 0, MNIBBLES code 3 (a metadata block) and a clear reserved bit. An empty note uses
// zero skip bytes and only aligns; otherwise one skip byte holds length - 1, so a note can be at
// most 256 bytes.
BitWriter& metadata(BitWriter& w, std::string_view text) {
  w.put(0, 1).put(3, 2).put(0, 1);
  if (text.empty()) {
    return w.put(0, 2).align();
  }
  return w.put(1, 2).put(static_cast<std::uint32_t>(text.size() - 1), 8).raw(text);
}
// Sets ISLAST and ISLASTEMPTY, then pads with zero bits to a byte boundary, which ends the stream.
BitWriter& last_empty(BitWriter& w) {
  return w.put(1, 1).put(1, 1).align();
}

TEST(BrotliDecoder, HandWrittenStreams) {
  struct Case {
    std::string name;
    Bytes stream;
    std::optional<std::string> expected;
  };
  // Starts every case from the 16-bit window header; a case may replace the writer entirely.
  auto build = [](auto steps) {
    BitWriter w = window16();
    steps(w);
    return w.bytes();
  };
  const std::vector<Case> cases = {
      {"empty stream, window 22", {0x3b}, ""},
      {"nonzero padding after the last block", {0xbb}, std::nullopt},
      {"large-window marker", build([](BitWriter& w) {
         // Assigning a new writer drops the window bit written by build, so this stream holds only
         // its own header bits.
         w = BitWriter().put(0x11, 7);
         last_empty(w);
       }),
       std::nullopt},
      {"uncompressed blocks", build([](BitWriter& w) {
         uncompressed(w, "Lunavel ");
         uncompressed(w, "正在连接");
         last_empty(w);
       }),
       "Lunavel 正在连接"},
      {"metadata blocks around data", build([](BitWriter& w) {
         metadata(w, "");
         metadata(w, "ignored");
         uncompressed(w, "kept");
         metadata(w, "x");
         last_empty(w);
       }),
       "kept"},
      {"final metadata block", build([](BitWriter& w) {
         uncompressed(w, "ab");
         // ISLAST set with ISLASTEMPTY clear, followed by an empty metadata header; this final
         // meta-block must be accepted.
         w.put(1, 1).put(0, 1).put(3, 2).put(0, 1).put(0, 2).align();
       }),
       "ab"},
      {"metadata reserved bit set", build([](BitWriter& w) {
         w.put(0, 1).put(3, 2).put(1, 1).put(0, 2).align();
         last_empty(w);
       }),
       std::nullopt},
      {"metadata length with a zero top byte", build([](BitWriter& w) {
         // Two skip bytes whose upper byte is zero; the format forbids this, so the stream must be
         // rejected.
         w.put(0, 1).put(3, 2).put(0, 1).put(2, 2).put(4, 8).put(0, 8).raw("abcde");
         last_empty(w);
       }),
       std::nullopt},
      {"metadata longer than the stream",
       build([](BitWriter& w) { w.put(0, 1).put(3, 2).put(0, 1).put(1, 2).put(9, 8).raw("abc"); }),
       std::nullopt},
      {"length with a zero top nibble", build([](BitWriter& w) {
         // MNIBBLES code 1 means five nibbles, and a zero top nibble is not allowed at that count.
         w.put(0, 1).put(1, 2).put(1, 16).put(0, 4).put(1, 1).raw("ab");
         last_empty(w);
       }),
       std::nullopt},
      {"nonzero padding before uncompressed bytes", build([](BitWriter& w) {
         // The bit after ISUNCOMPRESSED is the first padding bit, and it is set to 1 here.
         w.put(0, 1).put(0, 2).put(1, 16).put(1, 1).put(1, 1).raw("ab");
         last_empty(w);
       }),
       std::nullopt},
      {"uncompressed block cut short",
       build([](BitWriter& w) { w.put(0, 1).put(0, 2).put(9, 16).put(1, 1).raw("abc"); }),
       std::nullopt},
      {"no last block", build([](BitWriter& w) { uncompressed(w, "abc"); }), std::nullopt},
  };
  // Each case is checked against its own expectation and also against libbrotli's verdict.
  for (const Case& c : cases) {
    const auto decoded = brotli_decode(c.stream);
    ASSERT_EQ(decoded.has_value(), c.expected.has_value()) << c.name;
    if (decoded) {
      EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *c.expected) << c.name;
    }
    expect_agreement(c.stream, c.name);
  }
}

// Five small valid streams that differ in quality, window and input kind; one also carries
// metadata blocks. The damage tests below start from these.
std::vector<std::pair<std::string, Bytes>> failure_fixtures() {
  using namespace brotli_corpus;
  EncodeOptions q11;
  EncodeOptions q5;
  q5.quality = 5;
  q5.window = 16;
  EncodeOptions q0;
  q0.quality = 0;
  q0.window = 10;
  EncodeOptions with_metadata;
  with_metadata.quality = 3;
  with_metadata.metadata_every = 700;
  return {
      {"html q11", encode(make_html(3000, 30), q11)},
      {"text q5", encode(make_text(2500, 31), q5)},
      {"binary q0", encode(make_binary(2000, 32), q0)},
      {"random q5 (uncompressed blocks)", encode(make_random(1500, 33), q5)},
      {"utf8 with metadata", encode(make_utf8_text(2000, 34), with_metadata)},
  };
}

TEST(BrotliDecoder, RejectsEveryTruncation) {
  for (const auto& [name, stream] : failure_fixtures()) {
    // The whole stream must decode before its prefixes are tried. Then every strict prefix,
    // including the empty one, must be rejected.
    ASSERT_TRUE(brotli_decode(stream).has_value()) << name;
    for (std::size_t length = 0; length < stream.size(); ++length) {
      ASSERT_FALSE(brotli_decode(std::span(stream).first(length)).has_value())
          << name << " cut to " << length << " of " << stream.size();
    }
  }
}

TEST(BrotliDecoder, RejectsBytesAfterTheLastBlock) {
  for (const auto& [name, stream] : failure_fixtures()) {
    // The tails are one zero byte, one 0xFF byte, the single byte that HandWrittenStreams accepts
    // as an empty stream, and a full second copy of the stream. A valid stream followed by any of
    // them must be rejected.
    for (const Bytes& tail : {Bytes{0}, Bytes{0xFF}, Bytes{0x3b}, stream}) {
      Bytes extended = stream;
      extended.insert(extended.end(), tail.begin(), tail.end());
      EXPECT_FALSE(brotli_decode(extended).has_value()) << name << " + " << tail.size() << " bytes";
    }
  }
}

// Corrupted streams: the same verdict and output as libbrotli, and no fault under the sanitizers.
TEST(BrotliDecoder, AgreesWithLibbrotliOnCorruptedStreams) {
  // The fixed seed gives the same 3000 mutated streams (600 rounds for each of five fixtures) on
  // every run.
  std::mt19937 rng(77);
  int rejected = 0;
  int total = 0;
  for (const auto& [name, stream] : failure_fixtures()) {
    for (int round = 0; round < 600; ++round) {
      Bytes mutated = stream;
      // Each stream gets one to three edits: flip one bit, overwrite a byte or delete a byte.
      // Edits build on each other, so later positions index the already edited buffer.
      const int edits = 1 + static_cast<int>(rng() % 3);
      for (int e = 0; e < edits; ++e) {
        const std::size_t at = rng() % mutated.size();
        switch (rng() % 3) {
          case 0:
            mutated[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            break;
          case 1:
            mutated[at] = static_cast<std::uint8_t>(rng());
            break;
          default:
            mutated.erase(mutated.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        }
      }
      expect_agreement(mutated, name + " round " + std::to_string(round));
      rejected += brotli_decode(mutated).has_value() ? 0 : 1;
      ++total;
    }
  }
  // Most corruptions must be caught, or the fixtures are not exercising the checks.
  EXPECT_GT(rejected, total / 2);
}

TEST(BrotliDecoder, CapsTheOutput) {
  EncodeOptions options;
  options.quality = 1;
  options.window = 24;
  // An input of exactly kBrotliMaxOutput bytes of 'a' must decode in full, checked by its size and
  // last byte, while one byte more must be refused.
  const Bytes at_cap = brotli_corpus::encode(Bytes(kBrotliMaxOutput, 'a'), options);
  const auto decoded = brotli_decode(at_cap, std::size_t(-1));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->size(), kBrotliMaxOutput);
  EXPECT_EQ(decoded->back(), 'a');
  const Bytes over_cap = brotli_corpus::encode(Bytes(kBrotliMaxOutput + 1, 'a'), options);
  EXPECT_FALSE(brotli_decode(over_cap).has_value());
}

// The name mixes the test's random seed and std::rand(), which makes clashes between runs
// unlikely. A leftover directory of the same name is removed first so stale files cannot join the
// later scan.
std::filesystem::path fresh_directory(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() /
                   (name + "-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                    "-" + std::to_string(std::rand()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Reads the whole file in binary mode, without newline translation.
Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Streams from a second encoder: Node's zlib, with its Brotli parameters and stream flushes.
TEST(BrotliDecoder, DecodesNodeZlibStreams) {
  using namespace brotli_corpus;
  const std::filesystem::path dir = fresh_directory("zorvik-brotli-node");
  const std::vector<Sample> inputs = {
      {"html", make_html(50000, 40)},      {"text", make_text(30000, 41)},
      {"utf8", make_utf8_text(20000, 42)}, {"binary", make_binary(30000, 43)},
      {"random", make_random(5000, 44)},   {"empty", Bytes{}}};
  for (const Sample& input : inputs) {
    // Writes each input as <name>.bin for the script to compress.
    std::ofstream(dir / (input.name + ".bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(input.bytes.data()),
               static_cast<std::streamsize>(input.bytes.size()));
  }
  // The script path comes from the ZORVIK_BROTLI_NODE_SCRIPT macro, and both paths are
  // single-quoted for the shell. The command must exit with status 0.
  const std::string command =
      "node '" + std::string(ZORVIK_BROTLI_NODE_SCRIPT) + "' '" + dir.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  int streams = 0;
  for (const Sample& input : inputs) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::string file = entry.path().filename().string();
      // Only files that start with the input name and a dot and end in .br belong to this input;
      // the dot stops a name from matching a longer name that begins the same way.
      if (file.rfind(input.name + ".", 0) != 0 || entry.path().extension() != ".br") {
        continue;
      }
      const auto decoded = brotli_decode(read_file(entry.path()));
      ASSERT_TRUE(decoded.has_value()) << file;
      ASSERT_TRUE(*decoded == input.bytes) << file;
      ++streams;
    }
  }
  std::filesystem::remove_all(dir);
  // More than 100 streams across the six inputs must have been found and decoded.
  EXPECT_GT(streams, 100);
}

}  // namespace
}  // namespace zorvik
