// One refused call end to end through each transport: request in, response or script out.
#include <benchmark/benchmark.h>

#include "bridge/bridge.h"
#include "bridge/channel_module.h"

namespace zorvik {
namespace {

// The Bridge is built with this key, and both benchmarks send the same key with every call: in the
// request's invoke-key header, or in the posted message's key field.
const std::string kKey = "0123456789abcdefABCD";

// Each handled request gets its own responder, but all of them add body sizes to one counter owned
// by the benchmark, so the counter outlives every responder the handler may still hold.
class DiscardingResponder final : public Responder {
 public:
  explicit DiscardingResponder(std::size_t& bytes) : bytes_(bytes) {}
  void respond(HttpResponse response) override { bytes_ += response.body.size(); }

 private:
  std::size_t& bytes_;
};

// One page object is reused for every iteration, so `bytes` sums the lengths of all scripts the
// handler evaluates.
class DiscardingPage final : public ScriptEvaluator {
 public:
  void evaluate_script(std::string script) override { bytes += script.size(); }
  std::size_t bytes = 0;
};

// Members initialise in declaration order, so policy, store and channel exist before bridge is
// built. The lookup lambda captures `this` and hands out `&channel`, which stays valid only while
// this object is neither copied nor moved.
struct BenchBridge {
  AccessPolicy policy = build_access_policy();
  std::shared_ptr<ChannelDataStore> store = std::make_shared<ChannelDataStore>();
  CommandHandler channel = make_channel_handler(store);
  Bridge bridge{kKey, policy,
                [this](std::string_view name) -> const CommandHandler* {
                  // Only the channel module's name resolves to a handler; any other name gets
                  // null.
                  return name == kChannelModuleName ? &channel : nullptr;
                },
                store};
};

HttpRequest hosted_page_request() {
  HttpRequest r;
  r.method = "POST";
  // The path is percent-encoded (%3A is ':', %7C is '|'), so it names the same command as the
  // posted message in the second benchmark.
  r.url = "http://ipc.localhost/plugin%3Awindow%7Cstart_dragging";
  r.headers = {{"Accept", "*/*"},
               {"Content-Type", "application/json"},
               {"Orvane-Callback", "3166197406"},
               {"Orvane-Error", "1207392781"},
               {"Orvane-Invoke-Key", kKey},
               {"Origin", "https://quorin.site"},
               {"Referer", "https://quorin.site/vantor/"},
               {"User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64)"}};
  const std::string body = "{}";
  r.body.assign(body.begin(), body.end());
  return r;
}

void BM_RefusedCallOverCustomScheme(benchmark::State& state) {
  BenchBridge b;
  // The handler is built once, outside the loop, so only `handle` is timed.
  auto handler = b.bridge.ipc_scheme_handler("main", "main", std::make_shared<WebViewPresence>());
  const HttpRequest request = hosted_page_request();
  std::size_t bytes = 0;
  for (auto _ : state) {
    HttpRequest copy = request;  // the backend hands over a fresh request each time
    handler->handle(std::move(copy), std::make_unique<DiscardingResponder>(bytes));
  }
  // Keeps the summed sizes live, so the responses cannot be optimised away.
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_RefusedCallOverCustomScheme);

void BM_RefusedCallOverMessagePosting(benchmark::State& state) {
  BenchBridge b;
  auto handler = b.bridge.message_handler("main", "main");
  auto page = std::make_shared<DiscardingPage>();
  // The key is spliced between the raw-string pieces, so the message carries the same key the
  // Bridge was built with.
  const std::string text =
      R"({"cmd":"plugin:window|start_dragging","callback":3166197406,"error":1207392781,)"
      R"("payload":{},"options":{"headers":{},"customProtocolIpcBlocked":true},)"
      R"("__ORVANE_INVOKE_KEY__":")" +
      kKey + R"("})";
  for (auto _ : state) handler->on_message(text, "https://quorin.site/vantor/", page);
  benchmark::DoNotOptimize(page->bytes);
}
BENCHMARK(BM_RefusedCallOverMessagePosting);

}  // namespace
}  // namespace zorvik

BENCHMARK_MAIN();
