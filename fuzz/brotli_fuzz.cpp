// Differential fuzzing of the Brotli decoder against libbrotli: on any bytes both must agree on
// success or failure, and on success produce the same output.
#include <cstdio>
#include <cstdlib>

#include "common/brotli/brotli_corpus.h"
#include "common/brotli/decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> stream(data, size);
  const auto actual = zorvik::brotli_decode(stream);
  const auto expected = zorvik::brotli_corpus::reference_decode(stream, zorvik::kBrotliMaxOutput);
  if (actual.has_value() != expected.has_value()) {
    std::fprintf(stderr, "verdicts differ: ours %s, libbrotli %s\n",
                 actual ? "decoded" : "rejected", expected ? "decoded" : "rejected");
    std::abort();
  }
  if (actual && *actual != *expected) {
    std::fprintf(stderr, "outputs differ: %zu and %zu bytes\n", actual->size(), expected->size());
    std::abort();
  }
  return 0;
}
