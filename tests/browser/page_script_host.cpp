// Test host for the page scripts in a real browser: prints the scripts the shell injects and
// answers the page's bridge traffic with the shell's own bridge, one JSON object per line.
//
// Out, first line: {"type":"ready","key":…,"scripts":[…]} (each script guarded for the main
// frame). Then one JSON object per line in, its answers out:
//   {"id","type":"request","method","url","headers":[[n,v]…],"body":base64}
//       -> {"id","type":"response","status","headers","body"} or {"id","type":"unanswered"}
//   {"id","type":"message","text","url"} -> {"id","type":"script","script"}…, {"id","type":"done"}
//   {"id","type":"fill","template","json":{…}} -> {"id","type":"filled","text"}
//   {"id","type":"event-scripts","event","target","listener","handler","payload","ids"}
//       -> {"id","type":"event-scripts","listen","emit","unlisten"}
// The application command "echo" answers with its payload, so that a page under the local
// origin can see a successful call travel both ways.
#include <cstdint>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/access_policy.h"
#include "bridge/bridge.h"
#include "bridge/channel_data_store.h"
#include "bridge/event_scripts.h"
#include "bridge/invoke_key.h"
#include "bridge/page_scripts.h"
#include "bridge/script_template.h"
#include "support/base64.h"

namespace {

using nlohmann::json;
using namespace zorvik;
using zorvik::testing::base64_decode;
using zorvik::testing::base64_encode;

// Answers may come from any thread; each one is a whole line.
class Output {
 public:
  // The line is serialized before locking, so the mutex guards only the write and keeps lines from
  // interleaving. Invalid UTF-8 in a script or diagnostic is replaced rather than thrown, and the
  // flush lets the reader see each line at once.
  void write(const json& value) {
    const std::string line = value.dump(-1, ' ', false, json::error_handler_t::replace);
    std::lock_guard lock(mutex_);
    std::cout << line << '\n' << std::flush;
  }

 private:
  std::mutex mutex_;
};

// Answers one request line. If it is destroyed without respond being called, as when the bridge
// drops a request, it writes an unanswered line so the reader is not left waiting.
class LineResponder final : public Responder {
 public:
  LineResponder(std::shared_ptr<Output> out, json id) : out_(std::move(out)), id_(std::move(id)) {}
  ~LineResponder() override {
    if (!answered_)
      out_->write({{"id", id_}, {"type", "unanswered"}});
  }
  // The body goes out as base64 so any bytes survive the JSON line.
  void respond(HttpResponse response) override {
    answered_ = true;
    json headers = json::array();
    for (const auto& h : response.headers)
      headers.push_back({h.name, h.value});
    out_->write({{"id", id_},
                 {"type", "response"},
                 {"status", response.status},
                 {"reason", response.reason},
                 {"headers", headers},
                 {"body", base64_encode(response.body)}});
  }

 private:
  std::shared_ptr<Output> out_;
  json id_;
  bool answered_ = false;
};

// Writes each script the bridge evaluates for one message as a line tagged with that message's id.
class LineEvaluator final : public ScriptEvaluator {
 public:
  LineEvaluator(std::shared_ptr<Output> out, json id) : out_(std::move(out)), id_(std::move(id)) {}
  void evaluate_script(std::string script) override {
    out_->write({{"id", id_}, {"type", "script"}, {"script", script}});
  }

 private:
  std::shared_ptr<Output> out_;
  json id_;
};

// Answers only the command named echo: a raw body comes back as bytes and a JSON body as its
// serialized text, and any other name gets nullopt.
std::optional<CallReply> echo_command(const BridgeCall& call, std::string_view command) {
  if (command != "echo")
    return std::nullopt;
  if (const auto* bytes = std::get_if<Bytes>(&call.body))
    return CallReply::success_bytes(*bytes);
  return CallReply::success_json(std::get<Json>(call.body).dump());
}

struct HostOptions {
  PageScriptOptions scripts{"linux", false, false};  // the platform the host runs on
  std::string invoke_key;
};

// An unknown argument, or a value flag given last without its value, exits with status 2. Without
// --invoke-key a key is generated, and the ready line reports it.
HostOptions parse_arguments(int argc, char** argv) {
  HostOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--os" && i + 1 < argc) {
      options.scripts.os_name = argv[++i];
    } else if (arg == "--https") {
      options.scripts.use_https_scheme = true;
    } else if (arg == "--freeze-prototype") {
      options.scripts.freeze_prototype = true;
    } else if (arg == "--invoke-key" && i + 1 < argc) {
      options.invoke_key = argv[++i];
    } else {
      std::cerr << "unknown argument: " << arg << '\n';
      std::exit(2);
    }
  }
  if (options.invoke_key.empty())
    options.invoke_key = generate_invoke_key();
  return options;
}

// at throws for a missing field, and main catches that and reports the line. The body field may be
// left out, giving an empty body.
HttpRequest request_from(const json& line) {
  HttpRequest request;
  request.method = line.at("method").get<std::string>();
  request.url = line.at("url").get<std::string>();
  for (const auto& h : line.at("headers"))
    request.headers.push_back({h.at(0).get<std::string>(), h.at(1).get<std::string>()});
  request.body = base64_decode(line.value("body", ""));
  return request;
}

// ids are the ids passed to the emit script, and the same listener goes into both the listen and
// the unlisten script.
json event_scripts(const json& line) {
  std::vector<std::uint32_t> ids = line.at("ids").get<std::vector<std::uint32_t>>();
  const std::string event = line.at("event").get<std::string>();
  return {{"id", line.at("id")},
          {"type", "event-scripts"},
          {"listen",
           event_listen_script(event, line.at("target"), line.at("listener"), line.at("handler"))},
          {"emit", event_emit_script(event, line.at("payload").get<std::string>(), ids)},
          {"unlisten", event_unlisten_script(event, line.at("listener"))}};
}

}  // namespace

int main(int argc, char** argv) {
  const HostOptions options = parse_arguments(argc, argv);
  auto out = std::make_shared<Output>();

  // The scripts embed the invoke key that the bridge below checks.
  const auto scripts = PageScripts::prepare(options.invoke_key, options.scripts);
  const std::vector<std::string> modules{path_module_script(options.scripts.os_name),
                                         event_module_script(),
                                         window_module_script(options.scripts.os_name)};
  json injected = json::array();
  // Each script is wrapped so it runs only in the main frame.
  for (const auto& script : scripts.for_webview("main", "main", modules))
    injected.push_back(main_frame_only(script));

  const AccessPolicy policy = build_access_policy();
  BridgeOptions bridge_options;
  bridge_options.app_commands = echo_command;
  // Diagnostic lines carry no id because they belong to no input line.
  bridge_options.diagnostics = [out](std::string_view line) {
    out->write({{"type", "diagnostic"}, {"line", line}});
  };
  // The window lookup returns nullptr for any label.
  const Bridge bridge(
      options.invoke_key, policy, [](std::string_view) { return nullptr; },
      std::make_shared<ChannelDataStore>(), std::move(bridge_options));
  auto presence = std::make_shared<WebViewPresence>();
  const auto scheme = bridge.ipc_scheme_handler("main", "main", presence);
  const auto messages = bridge.message_handler("main", "main");

  // The ready line goes out before any input is read, so the reader can wait for it.
  out->write({{"type", "ready"}, {"key", options.invoke_key}, {"scripts", injected}});

  std::string text;
  while (std::getline(std::cin, text)) {
    // Parsing with exceptions off yields a discarded value for bad text, which is reported and
    // skipped.
    const json line = json::parse(text, nullptr, false);
    if (line.is_discarded() || !line.is_object()) {
      out->write({{"type", "diagnostic"}, {"line", "unreadable input line"}});
      continue;
    }
    const std::string type = line.value("type", "");
    const json id = line.value("id", json());
    try {
      if (type == "request") {
        // The responder may answer from another thread, and the line id ties that answer to this
        // request.
        scheme->handle(request_from(line), std::make_unique<LineResponder>(out, id));
      } else if (type == "message") {
        messages->on_message(line.at("text").get<std::string>(), line.at("url").get<std::string>(),
                             std::make_shared<LineEvaluator>(out, id));
        // done is written after on_message returns and marks the end of this message's lines.
        out->write({{"id", id}, {"type", "done"}});
      } else if (type == "fill") {
        TemplateValues values;
        // Only JSON values are filled, and each key of json becomes a template name.
        for (const auto& [name, value] : line.at("json").items())
          values.json[name] = value;
        auto filled = fill_template(line.at("template").get<std::string>(), values);
        out->write({{"id", id},
                    {"type", "filled"},
                    {"text", filled ? *filled : "error: " + filled.error().message}});
      } else if (type == "event-scripts") {
        out->write(event_scripts(line));
      } else {
        out->write({{"id", id}, {"type", "diagnostic"}, {"line", "unknown type " + type}});
      }
    } catch (const json::exception& e) {
      out->write(
          {{"id", id}, {"type", "diagnostic"}, {"line", std::string("bad line: ") + e.what()}});
    }
  }
  return 0;
}
