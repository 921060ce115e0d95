// Reads arbitrary bytes as one custom-scheme request and hands it to the "ipc" handler: the
// answer is one well-formed response, or none when the key is wrong.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "bridge/bridge.h"
#include "bridge/channel_module.h"
#include "bridge/ipc_request.h"

namespace {

using namespace zorvik;

const char kKey[] = "0123456789abcdefABCD";

// `count` exposes a second response; `response` keeps the last one given.
struct Responded {
  int count = 0;
  HttpResponse response;
};

class CountingResponder final : public Responder {
 public:
  explicit CountingResponder(Responded& r) : r_(r) {}
  void respond(HttpResponse response) override {
    ++r_.count;
    r_.response = std::move(response);
  }

 private:
  Responded& r_;
};

struct Setup {
  AccessPolicy policy = build_access_policy();
  std::shared_ptr<ChannelDataStore> store = std::make_shared<ChannelDataStore>();
  CommandHandler channel = make_channel_handler(store);
  // As in any aggregate with a `this`-capturing lookup, members initialise in declaration order,
  // so `channel` exists before `bridge` stores the lambda. The last BridgeOptions field is a sink
  // that discards the text it receives.
  Bridge bridge{kKey, policy,
                [this](std::string_view name) -> const CommandHandler* {
                  return name == kChannelModuleName ? &channel : nullptr;
                },
                store, BridgeOptions{{}, {}, [](std::string_view) {}}};
  std::shared_ptr<WebViewPresence> presence = std::make_shared<WebViewPresence>();
  std::shared_ptr<SchemeHandler> handler = bridge.ipc_scheme_handler("main", "main", presence);
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The setup is built once per process and shared by all inputs, so whatever the store keeps
  // carries over from one input to the next.
  static Setup setup;
  FuzzedDataProvider in(data, size);
  // The lowercase "post" tests how the method's case is handled. The range 0..3 reaches all four
  // entries.
  static const char* const kMethods[] = {"POST", "OPTIONS", "GET", "post"};
  static const char* const kNames[] = {"Content-Type",    "Orvane-Invoke-Key", "Origin",
                                       "Orvane-Callback", "Orvane-Error",      "Orvane-Channel-Id",
                                       "X-Other"};
  HttpRequest request;
  request.method = kMethods[in.ConsumeIntegralInRange<int>(0, 3)];
  request.url = (in.ConsumeBool() ? "ipc://localhost/" : "http://ipc.localhost/") +
                in.ConsumeRandomLengthString(256);
  for (const char* name : kNames) {
    // Every header name, in fixed order, draws one of four outcomes, so the same bytes always
    // rebuild the same request.
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
      case 0:
        break;  // absent
      case 1:
        request.headers.push_back({name, in.ConsumeRandomLengthString(128)});
        break;
      case 2:  // a plausible value
        request.headers.push_back({name, std::string(name) == "Content-Type" ? "application/json"
                                         : std::string(name) == "Origin"     ? "https://quorin.site"
                                         : std::string(name) == "Orvane-Invoke-Key" ? kKey
                                                                                    : "42"});
        break;
      default:
        request.headers.push_back({name, "application/octet-stream"});
    }
  }
  // Whatever bytes remain become the body.
  const std::string body = in.ConsumeRemainingBytesAsString();
  request.body.assign(body.begin(), body.end());

  // The builder on its own: an error always has a text.
  if (auto call = build_bridge_call(request); !call && call.error().message.empty())
    __builtin_trap();

  Responded responded;
  setup.handler->handle(std::move(request), std::make_unique<CountingResponder>(responded));
  if (responded.count > 1)
    __builtin_trap();
  if (responded.count == 1) {
    const auto status = responded.response.status;
    // A single response must carry one of these four statuses; giving no response at all is
    // allowed.
    if (status != 200 && status != 405 && status != 413 && status != 500)
      __builtin_trap();
  }
  return 0;
}
