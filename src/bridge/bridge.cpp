/*
 * Receives page calls over two transports, the "ipc" custom scheme (HTTP POST) and posted page
 * messages, and gives them one common path. Each transport turns its input into a BridgeCall and a
 * CallResponder and passes both to State::handle_call. That method checks the invoke key, asks the
 * access policy under a mutex, applies the enforcement rule, and dispatches to the application
 * handler or to a module handler. Every handler shares one immutable State through a shared_ptr,
 * but State holds the AccessPolicy by reference, so the policy must outlive every handler. Replies
 * return as an HTTP response or as a script run in the page, and large message-path replies go
 * through the channel store.
 */
#include "bridge/bridge.h"

#include <mutex>

#include "bridge/channel_module.h"
#include "bridge/invoke_key.h"
#include "bridge/ipc_request.h"
#include "bridge/json_text.h"
#include "bridge/posted_message.h"
#include "bridge/reply_script.h"
#include "common/log/log.h"
#include "common/system/fail_fast.h"

namespace zorvik {

struct Bridge::State {
  std::string invoke_key;
  const AccessPolicy& policy;
  ModuleLookup modules;
  std::shared_ptr<ChannelDataStore> channel_store;
  CommandHandler app_commands;
  LocalOrigins local_origins;
  DiagnosticSink diagnostics;
  // Mutable because every State method is const, yet find_grant must still be serialized.
  mutable std::mutex policy_mutex;  // decisions are taken one at a time

  void handle_call(BridgeCall call, const CallerLabels& caller,
                   std::unique_ptr<CallResponder> responder) const;
  CallReply dispatch(const BridgeCall& call) const;
  // Compares the call's key with the run's; a mismatch writes its one diagnostic line.
  bool key_matches(const BridgeCall& call, const CallerLabels& caller) const;
};

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";
// Caps how many characters of a caller-supplied command reach the diagnostic line, so an
// arbitrarily long command cannot make an arbitrarily long log line.
constexpr std::size_t kLoggedCommandLimit = 200;
constexpr std::string_view kNonStringMessageText = "the posted message is not a string";

void say_in_program_log(std::string_view line) {
  program_log().say(line);
}

// For example, what "foo" gives the failure text "Command foo not found".
CallReply not_found(std::string_view what) {
  return CallReply::failure("Command " + std::string(what) + " not found");
}

class HttpCallResponder final : public CallResponder {
 public:
  explicit HttpCallResponder(ResponderPtr responder) : responder_(std::move(responder)) {}
  void reply(CallReply reply) override { responder_->respond(ipc_reply_response(reply)); }

 private:
  ResponderPtr responder_;
};

class ScriptCallResponder final : public CallResponder {
 public:
  ScriptCallResponder(std::shared_ptr<ScriptEvaluator> page, std::uint32_t callback_id,
                      std::uint32_t error_id, std::shared_ptr<ChannelDataStore> channel_store)
      : page_(std::move(page)),
        callback_id_(callback_id),
        error_id_(error_id),
        channel_store_(std::move(channel_store)) {}

  // Channel delivery is tried only when a store was given; failures, scalar JSON and other reply
  // kinds fall through to the plain callback/error script.
  void reply(CallReply reply) override {
    if (channel_store_) {
      if (auto script = channel_script(reply)) {
        page_->evaluate_script(std::move(*script));
        return;
      }
    }
    page_->evaluate_script(reply_script(reply, callback_id_, error_id_));
  }

 private:
  // Channel delivery, for JSON objects and arrays and for bytes.
  std::optional<std::string> channel_script(CallReply& reply) const {
    // Only objects and arrays qualify: a reply of 42 or "x" returns nullopt and goes by
    // reply_script. JSON of exactly kChannelInlineJsonLimit bytes still runs inline.
    if (reply.kind == CallReply::Kind::JsonSuccess) {
      const std::string& text = reply.json;
      if (text.empty() || (text.front() != '{' && text.front() != '['))
        return std::nullopt;
      if (text.size() <= kChannelInlineJsonLimit)
        return run_callback_script(callback_id_, text);
      // The payload is moved into the store, which is why `reply` is taken by non-const reference;
      // returning here keeps the emptied reply from reaching reply_script.
      return channel_fetch_script(callback_id_, channel_store_->put(std::move(reply.json)));
    }
    if (reply.kind == CallReply::Kind::BytesSuccess) {
      // This bound is strict, unlike the JSON one: bytes of exactly kChannelInlineBytesLimit go
      // through the store.
      if (reply.bytes.size() < kChannelInlineBytesLimit)
        return run_callback_script(callback_id_,
                                   "new Uint8Array(" + byte_array_json(reply.bytes) + ").buffer");
      return channel_fetch_script(callback_id_, channel_store_->put(std::move(reply.bytes)));
    }
    return std::nullopt;
  }

  std::shared_ptr<ScriptEvaluator> page_;
  std::uint32_t callback_id_;
  std::uint32_t error_id_;
  std::shared_ptr<ChannelDataStore> channel_store_;  // set when replies go by channel
};

class IpcSchemeHandler final : public SchemeHandler {
 public:
  IpcSchemeHandler(std::shared_ptr<const Bridge::State> state, CallerLabels caller,
                   std::shared_ptr<WebViewPresence> presence)
      : state_(std::move(state)), caller_(std::move(caller)), presence_(std::move(presence)) {}

  // Checks run from cheapest to dearest: method, web view presence, call head, key, then the
  // bounded body read and the full parse.
  void handle(HttpRequest request, ResponderPtr responder) override {
    if (request.method == "OPTIONS")
      return responder->respond(ipc_preflight_response());
    if (request.method != "POST")
      return responder->respond(ipc_method_not_allowed_response());
    // A gone web view is answered 500 before anything of the request is read.
    if (!presence_->alive())
      return responder->respond(ipc_failure_response("failed to acquire webview reference"));
    auto head = read_call_head(request);
    if (!head)
      return responder->respond(ipc_failure_response(std::move(head).error().message));
    // The key before the body: a frame without it (any iframe can post here) costs neither a
    // read nor a parse of what it sent, and gets no answer.
    if (!state_->key_matches(head->call, caller_))
      return;
    BodyRead body = request.take_body(kMaxCallBodyBytes);
    if (body.status == BodyRead::Status::TooLarge)
      return responder->respond(ipc_body_too_large_response());
    if (body.status == BodyRead::Status::Unreadable)
      return responder->respond(ipc_failure_response("failed to read the request body"));
    auto call = complete_call(std::move(*head), std::move(body.bytes));
    if (!call)
      return responder->respond(ipc_failure_response(std::move(call).error().message));
    state_->handle_call(std::move(*call), caller_,
                        std::make_unique<HttpCallResponder>(std::move(responder)));
  }

 private:
  std::shared_ptr<const Bridge::State> state_;
  CallerLabels caller_;
  std::shared_ptr<WebViewPresence> presence_;
};

class BridgeMessageHandler final : public PageMessageHandler {
 public:
  BridgeMessageHandler(std::shared_ptr<const Bridge::State> state, CallerLabels caller)
      : state_(std::move(state)), caller_(std::move(caller)) {}

  void on_message(std::string_view text, std::string_view caller_url,
                  std::shared_ptr<ScriptEvaluator> page) override {
    if (!page)
      return;
    auto posted = parse_posted_message(text, caller_url);
    if (!posted)
      return page->evaluate_script(console_error_script(posted.error().message));
    // The channel is skipped when the page reports custom-protocol IPC blocked, and for the
    // channel fetch command itself, so a fetch's own reply is delivered inline rather than put
    // back into the store.
    const bool by_channel =
        !posted->custom_protocol_ipc_blocked && posted->call.command != kChannelFetchCommand;
    auto responder = std::make_unique<ScriptCallResponder>(
        std::move(page), posted->call.callback_id, posted->call.error_id,
        by_channel ? state_->channel_store : nullptr);
    state_->handle_call(std::move(posted->call), caller_, std::move(responder));
  }

  // A message that is not text can't carry a call, so the page only gets a console error and no
  // callback runs.
  void on_non_string_message(std::shared_ptr<ScriptEvaluator> page) override {
    if (page)
      page->evaluate_script(console_error_script(kNonStringMessageText));
  }

 private:
  std::shared_ptr<const Bridge::State> state_;
  CallerLabels caller_;
};

}  // namespace

// Both transports end here, and each outcome is one reply through `responder` or none at all.
void Bridge::State::handle_call(BridgeCall call, const CallerLabels& caller,
                                std::unique_ptr<CallResponder> responder) const {
  const RequestOrigin origin = classify_origin(call.caller_url, local_origins);

  if (!key_matches(call, caller))
    return;  // the responder goes unanswered

  // The lock covers only the policy lookup, so a slow command handler in dispatch does not hold up
  // other calls' decisions.
  bool granted = false;
  bool has_app_manifest = false;
  {
    std::lock_guard lock(policy_mutex);
    granted = policy.find_grant(call.command, caller.window, caller.webview, origin).has_value();
    has_app_manifest = policy.has_app_manifest();
  }
  // is_call_refused weighs the grant together with the origin and whether an app manifest exists;
  // kChannelFetchCommand is never refused whatever find_grant returns.
  if (is_call_refused(call.command, origin, granted, has_app_manifest)) {
    responder->reply(CallReply::failure("Command " + call.command + " not allowed by ACL"));
    return;
  }
  responder->reply(dispatch(call));
}

bool Bridge::State::key_matches(const BridgeCall& call, const CallerLabels& caller) const {
  if (invoke_keys_equal(call.invoke_key, invoke_key))
    return true;
  // A 500-character command is logged as its first 200 characters; the web view label is logged
  // whole.
  std::string shown = call.command.substr(0, kLoggedCommandLimit);
  diagnostics("Orvane invoke key mismatch: dropped the call of " + quoted_text(shown) +
              " from web view " + quoted_text(caller.webview));
  return false;
}

// Commands without the "plugin:" prefix go whole to the application handler. For
// "plugin:fs|read_file" the module is "fs" and the command is "read_file". For "plugin:fs|a|b" the
// command is "a". "plugin:fs" gives an empty command name.
CallReply Bridge::State::dispatch(const BridgeCall& call) const {
  const std::string_view command = call.command;
  if (!command.starts_with(kPluginPrefix)) {
    if (app_commands)
      if (auto reply = app_commands(call, command))
        return std::move(*reply);
    return not_found(command);
  }
  const std::string_view rest = command.substr(kPluginPrefix.size());
  const std::size_t bar = rest.find('|');
  const std::string_view module_name = rest.substr(0, bar);
  std::string_view command_name;
  if (bar != std::string_view::npos) {
    command_name = rest.substr(bar + 1);
    command_name = command_name.substr(0, command_name.find('|'));
  }
  // With no lookup installed, every plugin call fails as "plugin <name> not found".
  const CommandHandler* handler = modules ? modules(module_name) : nullptr;
  if (!handler)
    return CallReply::failure("plugin " + std::string(module_name) + " not found");
  // An empty handler, or one that returns nothing, ends as "Command <command name> not found",
  // which uses the name after the bar, not the full command.
  if (*handler)
    if (auto reply = (*handler)(call, command_name))
      return std::move(*reply);
  return not_found(command_name);
}

Bridge::Bridge(std::string invoke_key, const AccessPolicy& policy, ModuleLookup modules,
               std::shared_ptr<ChannelDataStore> channel_store, BridgeOptions options) {
  // Replies depend on a store through ScriptCallResponder, so a null one stops the program here
  // rather than at the first large reply.
  if (!channel_store)
    fail_fast("the bridge needs a channel data store");
  if (!options.diagnostics)
    options.diagnostics = say_in_program_log;
  // The trailing {} is the mutex; State is an aggregate, so the field order here must follow its
  // declaration.
  state_ = std::shared_ptr<const State>(new State{std::move(invoke_key),
                                                  policy,
                                                  std::move(modules),
                                                  std::move(channel_store),
                                                  std::move(options.app_commands),
                                                  std::move(options.local_origins),
                                                  std::move(options.diagnostics),
                                                  {}});
}

std::shared_ptr<SchemeHandler> Bridge::ipc_scheme_handler(
    std::string webview_label, std::string window_label,
    std::shared_ptr<WebViewPresence> presence) const {
  // The scheme handler calls presence_->alive() on every request, so a null presence would fail
  // there; it is refused here instead.
  if (!presence)
    fail_fast("the ipc scheme handler needs the web view's presence");
  return std::make_shared<IpcSchemeHandler>(
      state_, CallerLabels{std::move(window_label), std::move(webview_label)}, std::move(presence));
}

// Needs no presence: BridgeMessageHandler checks the page pointer of each message instead.
std::shared_ptr<PageMessageHandler> Bridge::message_handler(std::string webview_label,
                                                            std::string window_label) const {
  return std::make_shared<BridgeMessageHandler>(
      state_, CallerLabels{std::move(window_label), std::move(webview_label)});
}

// Lets a caller outside both transports use the same key, policy and dispatch path.
void Bridge::handle_call(BridgeCall call, const CallerLabels& caller,
                         std::unique_ptr<CallResponder> responder) const {
  state_->handle_call(std::move(call), caller, std::move(responder));
}

}  // namespace zorvik
