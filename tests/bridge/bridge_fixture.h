/*
 * Test doubles and a fixture for driving a Bridge directly. RecordingResponder and RecordingPage
 * capture what the bridge answers over the custom scheme and over the message path. BridgeFixture
 * wires a Bridge to a policy, a channel handler sharing a ChannelDataStore, and a recording
 * handler for "test", "window" and "app". A test sets next_reply, calls send or post, then
 * inspects the returned record or scripts along with handled, last_call and log.
 */
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/channel_module.h"
#include "bridge/invoke_key.h"

namespace zorvik::testing {

// The invoke key given to the Bridge; requests and messages built by the tests carry this same
// value.
inline const std::string kTestKey = "0123456789abcdefABCD";

// What a custom-scheme responder was asked to do.
struct ResponseRecord {
  // response stays empty unless respond was called; released is set by the responder's destructor,
  // so a test can see the bridge dropped it.
  std::optional<HttpResponse> response;
  bool released = false;
};

class RecordingResponder final : public Responder {
 public:
  explicit RecordingResponder(std::shared_ptr<ResponseRecord> record)
      : record_(std::move(record)) {}
  ~RecordingResponder() override { record_->released = true; }
  void respond(HttpResponse response) override { record_->response = std::move(response); }

 private:
  std::shared_ptr<ResponseRecord> record_;
};

class RecordingPage final : public ScriptEvaluator {
 public:
  void evaluate_script(std::string script) override { scripts.push_back(std::move(script)); }
  std::vector<std::string> scripts;
};

inline std::string body_text(const HttpResponse& r) {
  return std::string(r.body.begin(), r.body.end());
}

// Header names are compared without regard to ASCII case; the pointer refers into r.headers and is
// null when the header is absent.
inline const std::string* response_header(const HttpResponse& r, std::string_view name) {
  for (const auto& h : r.headers)
    if (ascii_iequals(h.name, name))
      return &h.value;
  return nullptr;
}

// A bridge with the shipped policy (or another), the channel module and a "test" module whose
// "reply" command answers with whatever the test set, plus the real module names of the
// catalogue handling nothing.
struct BridgeFixture {
  // Members are initialised in declaration order, and bridge is declared last, so the handlers and
  // store it refers to already exist; the lambdas capture this and refer to this object's members.
  explicit BridgeFixture(const AccessPolicy& policy_in = shipped_policy())
      : policy(policy_in),
        store(std::make_shared<ChannelDataStore>()),
        channel_handler(make_channel_handler(store)),
        test_handler(
            [this](const BridgeCall& call, std::string_view command) -> std::optional<CallReply> {
              handled.emplace_back(command);
              last_call = call;
              // Only "reply" is answered, with a copy of next_reply; any other command returns
              // nullopt, which tests show reaching the page as "Command ... not found".
              if (command == "reply")
                return next_reply;
              return std::nullopt;
            }),
        bridge(
            kTestKey, policy,
            [this](std::string_view name) -> const CommandHandler* {
              if (name == kChannelModuleName)
                return &channel_handler;
              if (name == "test" || name == "window" || name == "app")
                return &test_handler;
              return nullptr;
            },
            store,
            BridgeOptions{{}, {}, [this](std::string_view line) { log.emplace_back(line); }}) {}

  static const AccessPolicy& shipped_policy() {
    // The catalogue is built once per process and shared by every fixture using the default
    // policy.
    static const AccessPolicy policy = build_access_policy();
    return policy;
  }

  HttpRequest ipc_request(std::string command_path, std::string origin = "https://quorin.site",
                          std::string body = "{}") const {
    HttpRequest r;
    r.method = "POST";
    // command_path goes into the URL as given, so tests pass it percent-encoded; callback 11 and
    // error 22 are the ids the bridge answers with.
    r.url = "ipc://localhost/" + command_path;
    r.headers = {{"Content-Type", "application/json"},
                 {"Orvane-Callback", "11"},
                 {"Orvane-Error", "22"},
                 {"Orvane-Invoke-Key", kTestKey},
                 {"Origin", std::move(origin)}};
    r.body.assign(body.begin(), body.end());
    return r;
  }

  ResponseRecord send(HttpRequest request, bool webview_alive = true) {
    auto presence = std::make_shared<WebViewPresence>();
    // A dead webview is marked gone before the request, so the handler sees it gone from the
    // start.
    if (!webview_alive)
      presence->mark_gone();
    auto handler = bridge.ipc_scheme_handler("main", "main", presence);
    auto record = std::make_shared<ResponseRecord>();
    handler->handle(std::move(request), std::make_unique<RecordingResponder>(record));
    // The record is copied once handle returns, so it holds only what the handler did during that
    // call.
    return *record;
  }

  std::vector<std::string> post(const std::string& text,
                                const std::string& caller_url = "https://quorin.site/vantor/") {
    auto page = std::make_shared<RecordingPage>();
    // The page is shared with the handler and its scripts are read back after on_message returns.
    bridge.message_handler("main", "main")->on_message(text, caller_url, page);
    return page->scripts;
  }

  const AccessPolicy& policy;
  std::shared_ptr<ChannelDataStore> store;
  CommandHandler channel_handler;
  CommandHandler test_handler;
  std::optional<CallReply> next_reply;
  std::vector<std::string> handled;
  std::optional<BridgeCall> last_call;
  std::vector<std::string> log;
  Bridge bridge;
};

}  // namespace zorvik::testing
