// Decode time per stream, ours against libbrotli on the same streams in the same run; the last
// lines print ours / libbrotli in CPU time for each stream (goal: at most 1.5); CPU time because
// the machines that run it are shared.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "common/brotli/brotli_corpus.h"
#include "common/brotli/decoder.h"

namespace {

using zorvik::brotli_corpus::Bytes;

// The shell's local page, as stored: quality 11, window 22.
constexpr std::string_view kPage =
    "<!doctype html>\n<html lang=\"zh-CN\">\n<head>\n  <meta charset=\"utf-8\" />\n"
    "  <title>Lunavel</title>\n  <style>\n    body {\n      margin: 0;\n      height: 100vh;\n"
    "      display: grid;\n      place-items: center;\n      background: #fcfcfc;\n"
    "      color: #172125;\n      font: 14px -apple-system, BlinkMacSystemFont, system-ui, "
    "sans-serif;\n    }\n    p {\n      color: #697176;\n    }\n  </style>\n</head>\n<body>\n"
    "  <!--\n    窗口实际加载的是窗口地址中配置的在线客户端。\n"
    "    本页面仅作为构建期间的前端占位页面，正常运行时不会显示。\n  -->\n  <div>\n"
    "    <h1>Lunavel</h1>\n    <p>正在连接 quorin.site…</p>\n  </div>\n</body>\n</html>\n";

struct Stream {
  Bytes raw;
  // The raw bytes let each decode be checked by length and set the bytes-processed figure.
  Bytes compressed;
};

const Stream& stream(const std::string& name) {
  // The map is built once, on the first call to `stream`, which each benchmark makes before its
  // timed loop, so encoding is never timed. `at` throws `std::out_of_range` for an unknown name.
  static const std::map<std::string, Stream> streams = [] {
    using namespace zorvik::brotli_corpus;
    std::map<std::string, Stream> all;
    EncodeOptions stored;  // quality 11, window 22
    const Bytes page(kPage.begin(), kPage.end());
    all["page"] = {page, encode(page, stored)};
    // Each of the two generators is asked for 512 << 10 = 524288 bytes, and the two are appended
    // into one corpus.
    Bytes corpus = make_html(512 << 10, 1);
    const Bytes text = make_text(512 << 10, 2);
    corpus.insert(corpus.end(), text.begin(), text.end());
    all["corpus_q11"] = {corpus, encode(corpus, stored)};
    EncodeOptions fast;
    fast.quality = 5;
    // This is the same corpus as corpus_q11 at quality 5, so the two corpus streams differ only in
    // encoder quality.
    all["corpus_q5"] = {corpus, encode(corpus, fast)};
    return all;
  }();
  return streams.at(name);
}

void ours(benchmark::State& state, const std::string& name) {
  const Stream& s = stream(name);
  for (auto _ : state) {
    auto decoded = zorvik::brotli_decode(s.compressed, s.compressed.size());
    // A failed decode or a wrong length stops the run with an error instead of reporting a time.
    if (!decoded || decoded->size() != s.raw.size()) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(decoded->data());
  }
  // Throughput is counted on decompressed bytes for both decoders, so their rates compare
  // directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.raw.size()));
}

void libbrotli(benchmark::State& state, const std::string& name) {
  const Stream& s = stream(name);
  for (auto _ : state) {
    Bytes decoded(s.raw.size());
    // `size` is in/out: the buffer's capacity going in, the bytes written coming out. The buffer
    // is allocated inside the loop, so its allocation is timed.
    std::size_t size = decoded.size();
    if (BrotliDecoderDecompress(s.compressed.size(), s.compressed.data(), &size, decoded.data()) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        size != s.raw.size()) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(decoded.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.raw.size()));
}

// Remembers each run's time per iteration to print the ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // The base class prints the table first. A name that appears again overwrites the earlier time.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      times_[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
  }
  void print_ratios() const {
    for (const auto& [name, time] : times_) {
      // `rfind` with position 0 is a prefix test, so only names starting with "ours/" are
      // considered.
      if (name.rfind("ours/", 0) != 0) {
        continue;
      }
      // `substr(5)` drops the five characters of "ours/", so "ours/page" is paired with
      // "libbrotli/page". If a filter left out the reference, nothing is printed for that stream.
      const auto reference = times_.find("libbrotli/" + name.substr(5));
      if (reference != times_.end()) {
        // Above 1 means ours is slower: 3.0 against 2.0 prints 1.50.
        std::printf("ratio ours/libbrotli (CPU time) %-12s %.2f\n", name.substr(5).c_str(),
                    time / reference->second);
      }
    }
  }

 private:
  // A std::map, so the ratios print in name order.
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  for (const char* name : {"page", "corpus_q11", "corpus_q5"}) {
    const std::string n = name;
    benchmark::RegisterBenchmark(("ours/" + n).c_str(), ours, n);
    benchmark::RegisterBenchmark(("libbrotli/" + n).c_str(), libbrotli, n);
  }
  // Initialize runs after registration, so command-line filters apply to these names.
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  for (const char* name : {"page", "corpus_q11", "corpus_q5"}) {
    // This reuses the streams already built, or builds them here if a filter ran none of the
    // benchmarks.
    const Stream& s = stream(name);
    std::printf("stream %-12s %zu bytes -> %zu bytes\n", name, s.compressed.size(), s.raw.size());
  }
  benchmark::Shutdown();
  return 0;
}
