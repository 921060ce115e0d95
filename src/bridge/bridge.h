#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/access_policy.h"
#include "bridge/call.h"
#include "bridge/channel_data_store.h"
#include "bridge/request_origin.h"
#include "common/http/message.h"
#include "window/webview_setup.h"

namespace zorvik {

// Finds the command handler of the module registered under a name; nullptr when there is no
// such module. An empty handler handles nothing.
using ModuleLookup = std::function<const CommandHandler*(std::string_view module_name)>;

// Receives one diagnostic line, without its line feed.
using DiagnosticSink = std::function<void(std::string_view line)>;

// Carries the outcome of one call back to its page. Destroying it without a reply leaves the
// call unanswered.
class CallResponder {
 public:
  virtual ~CallResponder() = default;
  virtual void reply(CallReply reply) = 0;
};

// The web view a call came from.
struct CallerLabels {
  std::string window;
  std::string webview;
};

struct BridgeOptions {
  CommandHandler app_commands;  // the application command handler; empty: handles nothing
  LocalOrigins local_origins;
  DiagnosticSink diagnostics;  // empty: the program's log (common/log/log.h)
};

// The page bridge of the application, shared by all web views: checks the invoke key, asks
// the policy and dispatches each call, whichever transport brought it.
class Bridge {
 public:
  Bridge(std::string invoke_key, const AccessPolicy& policy, ModuleLookup modules,
         std::shared_ptr<ChannelDataStore> channel_store, BridgeOptions options = {});

  // The "ipc" custom-scheme handler of one web view. Once `presence` reports the web view
  // gone, calls are answered 500.
  std::shared_ptr<SchemeHandler> ipc_scheme_handler(
      std::string webview_label, std::string window_label,
      std::shared_ptr<WebViewPresence> presence) const;

  // The message-channel handler of one web view.
  std::shared_ptr<PageMessageHandler> message_handler(std::string webview_label,
                                                      std::string window_label) const;

  // The common handling of a call from either transport.
  void handle_call(BridgeCall call, const CallerLabels& caller,
                   std::unique_ptr<CallResponder> responder) const;

  struct State;

 private:
  std::shared_ptr<const State> state_;
};

}  // namespace zorvik
