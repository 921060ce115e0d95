// Reads arbitrary bytes as one posted message and hands it to the message-channel handler:
// the page gets at most one script, and a parse failure always has a text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "bridge/bridge.h"
#include "bridge/channel_module.h"
#include "bridge/posted_message.h"

namespace {

using namespace zorvik;

class CountingPage final : public ScriptEvaluator {
 public:
  void evaluate_script(std::string script) override {
    ++count;
    if (script.empty())
      __builtin_trap();
  }
  int count = 0;
};

struct Setup {
  AccessPolicy policy = build_access_policy();
  std::shared_ptr<ChannelDataStore> store = std::make_shared<ChannelDataStore>();
  CommandHandler channel = make_channel_handler(store);
  Bridge bridge{"0123456789abcdefABCD", policy,
                [this](std::string_view name) -> const CommandHandler* {
                  return name == kChannelModuleName ? &channel : nullptr;
                },
                store, BridgeOptions{{}, {}, [](std::string_view) {}}};
  std::shared_ptr<PageMessageHandler> handler = bridge.message_handler("main", "main");
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Setup setup;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto posted = parse_posted_message(text, "http://orvane.localhost/");
      !posted && posted.error().message.empty())
    __builtin_trap();
  auto page = std::make_shared<CountingPage>();
  setup.handler->on_message(text, "http://orvane.localhost/", page);
  if (page->count > 1)
    __builtin_trap();
  return 0;
}
