// The local origin's answer: one request end to end, and many requests in flight on the pool.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "common/system/worker_pool.h"
#include "content/asset_table.h"
#include "content/local_content_handler.h"

namespace zorvik {
namespace {

constexpr std::string_view origin = "https://quorin.site";
// Misses three keys before the fourth attempt finds the page: the longest lookup chain.
constexpr std::string_view route = "orvane://localhost/some/route?x=1#top";

// Path extraction, lookup, decoding, page text, sniffing and headers on the calling thread.
void BM_OneRequest(benchmark::State& state) {
  const AssetTable& table = compiled_asset_table();
  for (auto _ : state) {
    HttpResponse response = answer_local_request(table, origin, route);
    std::string block = response.header_block();
    benchmark::DoNotOptimize(block);
    benchmark::DoNotOptimize(response.body.data());
  }
}
BENCHMARK(BM_OneRequest)->Unit(benchmark::kMicrosecond);

void BM_DecodeStoredPage(benchmark::State& state) {
  const AssetTable& table = compiled_asset_table();
  for (auto _ : state)
    benchmark::DoNotOptimize(table.get("/index.html"));
}
BENCHMARK(BM_DecodeStoredPage)->Unit(benchmark::kMicrosecond);

class Countdown {
 public:
  void reset(int n) {
    std::lock_guard lock(mutex_);
    left_ = n;
  }
  void done() {
    std::lock_guard lock(mutex_);
    if (--left_ == 0)
      zero_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    zero_.wait(lock, [&] { return left_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable zero_;
  int left_ = 0;
};

class CountingResponder final : public Responder {
 public:
  explicit CountingResponder(Countdown& countdown) : countdown_(countdown) {}
  void respond(HttpResponse response) override {
    benchmark::DoNotOptimize(response.body.data());
    countdown_.done();
  }

 private:
  Countdown& countdown_;
};

// `range(0)` requests handed to the handler at once, answered by a pool of `range(1)` workers;
// one iteration ends when the last answer arrives.
void BM_RequestsInFlight(benchmark::State& state) {
  const int in_flight = static_cast<int>(state.range(0));
  WorkerPool pool(static_cast<std::size_t>(state.range(1)));
  auto registration =
      register_local_scheme(compiled_asset_table(), "https://quorin.site/vantor/", false, pool);
  Countdown countdown;
  for (auto _ : state) {
    countdown.reset(in_flight);
    for (int i = 0; i < in_flight; ++i)
      registration.handler->handle({"GET", std::string(route), {}, {}, {}},
                                   std::make_unique<CountingResponder>(countdown));
    countdown.wait();
  }
  state.SetItemsProcessed(state.iterations() * in_flight);
}
BENCHMARK(BM_RequestsInFlight)
    ->Args({1, 1})
    ->Args({1000, 1})
    ->Args({1000, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace zorvik

BENCHMARK_MAIN();
