// What the largest body a frame can send to the "ipc" scheme costs the UI thread: time and peak
// memory for one 100 MiB POST of "[1,1,...]" (the JSON that costs most to hold once parsed).
// "eager" is the order the bridge once had (read the whole body, parse it, then compare the
// key); the others are the order it has now (key first, then at most kMaxCallBodyBytes + one
// read chunk). Each case runs in a child process of its own, so that its peak is its own.
//
//   build/default/bench/ipc_body_bench
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "bridge/bridge.h"
#include "bridge/channel_module.h"
#include "bridge/ipc_request.h"

namespace zorvik {
namespace {

constexpr std::size_t kBodyBytes = 100u << 20;
constexpr std::size_t kChunk = 16384;  // what the GTK backend reads at a time
const std::string kKey = "0123456789abcdefABCD";

// The body as a web view's stream gives it, chunk by chunk, up to `limit`.
BodyRead stream_body(std::size_t total, std::size_t limit) {
  BodyRead read;
  char chunk[kChunk];
  for (std::size_t at = 0; at < total;) {
    const std::size_t n = std::min(kChunk, total - at);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t pos = at + i;
      chunk[i] = pos == 0           ? '['
                 : pos == total - 1 ? ']'
                 : pos == total - 2 ? '1'  // no trailing comma, whatever the parity
                                    : (pos % 2 ? '1' : ',');
    }
    if (read.bytes.size() + n > limit)
      return {BodyRead::Status::TooLarge, {}};
    read.bytes.insert(read.bytes.end(), chunk, chunk + n);
    at += n;
  }
  return read;
}

HttpRequest request(const std::string& key, std::size_t body_bytes) {
  HttpRequest r;
  r.method = "POST";
  r.url = "ipc://localhost/plugin%3Aapp%7Cversion";
  r.headers = {{"Content-Type", "application/json"},
               {"Orvane-Callback", "1"},
               {"Orvane-Error", "2"},
               {"Orvane-Invoke-Key", key},
               {"Origin", "https://quorin.site"}};
  r.body_reader = [body_bytes](std::size_t limit) { return stream_body(body_bytes, limit); };
  return r;
}

class StatusResponder final : public Responder {
 public:
  explicit StatusResponder(int& status) : status_(status) {}
  void respond(HttpResponse response) override { status_ = response.status; }

 private:
  int& status_;
};

long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field))
      return std::stol(line.substr(std::string(field).size()));
  return -1;
}

struct Case {
  const char* name;
  bool eager;
  bool right_key;
  std::size_t body_bytes;
};

void run_case(const Case& c) {
  AccessPolicy policy = build_access_policy();
  auto store = std::make_shared<ChannelDataStore>();
  Bridge bridge(
      kKey, policy, [](std::string_view) { return nullptr; }, store,
      BridgeOptions{{}, {}, [](std::string_view) {}});
  auto handler = bridge.ipc_scheme_handler("main", "main", std::make_shared<WebViewPresence>());
  HttpRequest r = request(c.right_key ? kKey : "wrong key, one frame", c.body_bytes);
  const long rss_before = status_kib("VmRSS:");
  int status = 0;
  const auto start = std::chrono::steady_clock::now();
  if (c.eager) {
    r.body = r.take_body(SIZE_MAX).bytes;
    auto call = build_bridge_call(std::move(r));
    status = call ? (call->invoke_key == kKey ? 200 : 0) : 500;
  } else {
    handler->handle(std::move(r), std::make_unique<StatusResponder>(status));
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-44s %9.1f ms  peak +%7.1f MiB  answer %s\n", c.name, ms,
              (status_kib("VmHWM:") - rss_before) / 1024.0,
              status == 0 ? "none" : std::to_string(status).c_str());
}

}  // namespace
}  // namespace zorvik

int main() {
  using zorvik::Case;
  const Case cases[] = {
      {"eager: read, parse, then key (no key)", true, false, zorvik::kBodyBytes},
      {"key first: no key, 100 MiB", false, false, zorvik::kBodyBytes},
      {"key first: with the key, 100 MiB", false, true, zorvik::kBodyBytes},
      {"key first: with the key, body at the limit", false, true, zorvik::kMaxCallBodyBytes},
  };
  for (const Case& c : cases) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      zorvik::run_case(c);
      std::fflush(stdout);
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
  }
  return 0;
}
