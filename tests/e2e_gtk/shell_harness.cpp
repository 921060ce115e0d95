// Drives the GTK window shell the way start-up does, with handlers that echo what reaches the
// native side, so the end-to-end tests can see exactly what the backend delivers:
//   shell_harness <start url> [window record as JSON]...
// With records, each one read from its JSON form becomes a window (opening the start url) in
// place of the default one.
// "orvane" scheme requests are answered from a worker thread, "ipc" requests on the UI thread;
// both answer with the request as JSON. Posted messages are echoed back by a reply script.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/system/fail_fast.h"
#include "common/url/url.h"
#include "platform/platform_shell.h"

namespace zorvik {
namespace {

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Headers go out as one JSON object in request order, so a repeated header name appears as a
// repeated key. The response allows any request header and exposes Harness-Answer, so page script
// can read that header from a cross-origin fetch.
HttpResponse echo(const HttpRequest& request, const char* thread) {
  std::string json =
      "{\"method\":" + json_string(request.method) + ",\"url\":" + json_string(request.url) +
      ",\"thread\":\"" + thread +
      "\",\"body\":" + json_string(std::string(request.body.begin(), request.body.end())) +
      ",\"headers\":{";
  bool first = true;
  for (const auto& h : request.headers) {
    if (!first)
      json += ",";
    first = false;
    json += json_string(h.name) + ":" + json_string(h.value);
  }
  json += "}}";
  HttpResponse response;
  response.status = 200;
  response.reason = "OK";
  // The allow-origin answer echoes the request's Origin, or "*" when the request had none.
  const std::string* origin = request.header("Origin");
  response.headers = {{"Access-Control-Allow-Headers", "*"},
                      {"Access-Control-Expose-Headers", "Harness-Answer"},
                      {"Harness-Answer", "yes"},
                      {"Content-Type", "application/json"}};
  // "/no-cors" shows that the web view enforces the allow-origin answer for these schemes.
  if (request.url.find("/no-cors") == std::string::npos)
    response.headers.push_back({"Access-Control-Allow-Origin", origin ? *origin : "*"});
  response.body.assign(json.begin(), json.end());
  return response;
}

class WorkerEcho final : public SchemeHandler {
 public:
  void handle(HttpRequest request, ResponderPtr responder) override {
    // The body is taken on the calling thread before the hand-off; SIZE_MAX takes all of it. The
    // detached thread then owns both request and responder, so handle returns at once.
    request.body = request.take_body(SIZE_MAX).bytes;  // on the UI thread, as the backend asks
    std::thread([request = std::move(request), responder = std::move(responder)]() mutable {
      responder->respond(echo(request, "worker"));
    }).detach();
  }
};

class UiEcho final : public SchemeHandler {
 public:
  explicit UiEcho(std::shared_ptr<WebViewPresence> presence) : presence_(std::move(presence)) {}
  void handle(HttpRequest request, ResponderPtr responder) override {
    request.body = request.take_body(SIZE_MAX).bytes;
    // Once the web view is gone, the answer is a fixed 500 instead of the echo; it still carries
    // allow-origin "*" so the page can read it.
    if (!presence_->alive()) {
      HttpResponse gone;
      gone.status = 500;
      gone.reason = "Internal Server Error";
      gone.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "*"}};
      std::string text = "failed to acquire webview reference";
      gone.body.assign(text.begin(), text.end());
      responder->respond(std::move(gone));
      return;
    }
    responder->respond(echo(request, "ui"));
  }

 private:
  std::shared_ptr<WebViewPresence> presence_;
};

class MessageEcho final : public PageMessageHandler {
 public:
  // Both strings are JSON-encoded into a call to window.__harnessReply, which the page under test
  // must define. Messages that are not strings call it with two nulls.
  void on_message(std::string_view text, std::string_view caller_url,
                  std::shared_ptr<ScriptEvaluator> page) override {
    page->evaluate_script("window.__harnessReply(" + json_string(text) + ", " +
                          json_string(caller_url) + ")");
  }
  void on_non_string_message(std::shared_ptr<ScriptEvaluator> page) override {
    page->evaluate_script("window.__harnessReply(null, null)");
  }
};

// "?" is reached only by a value outside the four enumerators.
const char* kind_name(WindowEvent::Kind kind) {
  switch (kind) {
    case WindowEvent::Kind::CloseRequested:
      return "close-requested";
    case WindowEvent::Kind::Destroyed:
      return "destroyed";
    case WindowEvent::Kind::FileDrop:
      return "file-drop";
    case WindowEvent::Kind::PageLoaded:
      return "page-loaded";
  }
  return "?";
}

class Events final : public ShellEventHandler {
 public:
  Events(WindowShell& shell, std::string start_url, std::vector<std::string> records)
      : shell_(shell), start_url_(std::move(start_url)), records_(std::move(records)) {}

  // When window records were given, they replace the main window.
  void on_ready() override {
    std::fprintf(stderr, "harness: ready\n");
    if (!records_.empty()) {
      create_records();
      return;
    }
    auto address = Url::parse(start_url_);
    if (!address)
      fail_fast("start URL refused: " + start_url_);
    // The product's main window, at the harness's address.
    const WindowSpec spec = main_window_spec(std::move(*address));
    WebViewSetup setup;
    setup.label = spec.label;
    setup.identifier = "site.quorin.desktop";
    setup.start_url = start_url_;
    // defineProperty with only a value makes __harnessOrder non-writable, though the array itself
    // can still grow. The second script can only push if the first ran before it, so the page can
    // check the order.
    setup.init_scripts = {
        "Object.defineProperty(window, '__harnessOrder', { value: ['first'] });",
        "window.__harnessOrder.push('second');",
    };
    // setup.presence is read here, before setup is moved into create_window, so the ipc handler
    // shares the view's presence and can tell when the view is gone.
    setup.schemes = {{"orvane", std::make_shared<WorkerEcho>()},
                     {"ipc", std::make_shared<UiEcho>(setup.presence)}};
    setup.message_handler = std::make_shared<MessageEcho>();
    // A 2×2 icon at four bytes per pixel, 16 bytes; static storage keeps the pixels alive after
    // on_ready returns.
    static const std::uint8_t pixels[2 * 2 * 4] = {255, 0, 0,   255, 0,   255, 0,   255,
                                                   0,   0, 255, 255, 255, 255, 255, 255};
    WindowIcon icon{pixels, 2, 2};
    if (auto created = shell_.create_window(spec, std::move(setup), icon); !created)
      fail_fast("Failed to setup app: " + created.error().message);
  }
  void create_records() {
    static const std::uint8_t pixel[4] = {0, 0, 255, 255};
    for (const std::string& json : records_) {
      // Windows are made in argument order, all at the same start URL with no schemes or message
      // handler; the first bad record or failed window aborts.
      auto spec = WindowSpec::from_json(json);
      if (!spec)
        fail_fast("record refused: " + spec.error().message);
      WebViewSetup setup;
      setup.label = spec->label;
      setup.identifier = "site.quorin.desktop";
      setup.start_url = start_url_;
      if (auto created = shell_.create_window(*spec, std::move(setup), WindowIcon{pixel, 1, 1});
          !created)
        fail_fast("window " + spec->label + ": " + created.error().message);
    }
  }

  void on_window_event(const WindowEvent& event) override {
    if (event.kind == WindowEvent::Kind::FileDrop) {
      // Indexed by the drop kind's underlying value, so this order must match the enum's values 0
      // to 3.
      static const char* const drop_kinds[] = {"enter", "over", "drop", "leave"};
      std::string paths;
      for (const auto& p : event.drop.paths)
        paths += " " + p;
      std::fprintf(stderr, "harness: window file-drop %s %s%s\n", event.label.c_str(),
                   drop_kinds[static_cast<int>(event.drop.kind)], paths.c_str());
      return;
    }
    std::fprintf(stderr, "harness: window %s %s\n", kind_name(event.kind), event.label.c_str());
  }
  // Only whether a code came is logged; the request is always refused.
  bool on_exit_requested(std::optional<std::int32_t> code) override {
    std::fprintf(stderr, "harness: exit-requested %s\n", code ? "with code" : "without code");
    return false;
  }
  void on_exit() override { std::fprintf(stderr, "harness: exit\n"); }

 private:
  WindowShell& shell_;
  std::string start_url_;
  std::vector<std::string> records_;
};

}  // namespace
}  // namespace zorvik

int main(int argc, char** argv) {
  zorvik::set_current_thread_name("main");
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <start url>\n", argv[0]);
    return 2;
  }
  auto shell = zorvik::create_platform_shell();
  if (auto created = shell->create_event_loop(); !created)
    zorvik::fail_fast("Zorvik桌面壳启动失败: " + created.error().message);
  if (auto added = shell->register_module({"path", nullptr, nullptr, ""}); !added)
    zorvik::fail_fast("Zorvik桌面壳启动失败: " + added.error().message);
  // Every argument after the start URL becomes one window record.
  zorvik::Events events(*shell, argv[1], std::vector<std::string>(argv + 2, argv + argc));
  int status = shell->run(events);
  // The shell's run status is logged and becomes the process's exit status.
  std::fprintf(stderr, "harness: status %d\n", status);
  return status;
}
