// A window with one WebView2 web view made by the Windows backend, with scheme and message
// handlers that echo what they receive, so the backend can be driven under wine against the
// stand-in runtime without the rest of the application. Events the backend reports go to
// standard output, one per line.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "platform/win32/webview2/runtime_loader.h"
#include "platform/win32/webview2/webview2_host.h"
#include "window/webview_settings.h"

namespace {

using namespace zorvik;

void print(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Answers every request from another thread, echoing what arrived.
class EchoScheme final : public SchemeHandler {
 public:
  explicit EchoScheme(std::string content_type) : content_type_(std::move(content_type)) {}
  void handle(HttpRequest request, ResponderPtr responder) override {
    // The body is taken here, before the request moves into the detached thread, so the worker
    // only reads the bytes already copied into request.body.
    request.body = request.take_body(SIZE_MAX).bytes;  // on the UI thread, as the backend asks
    // The detached thread owns the request, the responder and a copy of the content type, so it
    // can finish after handle returns.
    std::thread([request = std::move(request), responder = std::move(responder),
                 type = content_type_]() mutable {
      HttpResponse response;
      response.status = 200;
      response.reason = "OK";
      response.headers = {{"Content-Type", type}, {"Access-Control-Allow-Origin", "*"}};
      std::string echo = request.method + " " + request.url + "\n";
      for (const HttpHeader& h : request.headers)
        echo += h.name + "=" + h.value + "\n";
      echo += std::string(request.body.begin(), request.body.end());
      // The three URL checks are independent. "/empty" answers 200 with no body. "/silent" returns
      // before respond, so the responder is dropped unanswered. "/slow" answers after 300 ms. A
      // URL such as ".../empty/slow" gets an empty answer that is also delayed.
      if (request.url.find("/empty") == std::string::npos)
        response.body.assign(echo.begin(), echo.end());
      if (request.url.find("/silent") != std::string::npos)
        return;  // never answered
      if (request.url.find("/slow") != std::string::npos)
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      responder->respond(std::move(response));
    }).detach();
  }

 private:
  std::string content_type_;
};

class EchoMessages final : public PageMessageHandler {
 public:
  void on_message(std::string_view text, std::string_view caller_url,
                  std::shared_ptr<ScriptEvaluator> page) override {
    std::string script = "reply(" + std::string(text) + ", '" + std::string(caller_url) + "')";
    // Replies may come from any thread.
    std::thread([page, script] { page->evaluate_script(script); }).detach();
  }
};

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DESTROY) {
    // Posting the quit message ends the GetMessageW loop in main, which then prints the presence
    // line.
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

const char* kind_name(FileDropEvent::Kind kind) {
  switch (kind) {
    case FileDropEvent::Kind::Enter:
      return "enter";
    case FileDropEvent::Kind::Over:
      return "over";
    case FileDropEvent::Kind::Drop:
      return "drop";
    case FileDropEvent::Kind::Leave:
      return "leave";
  }
  // Reached only for a value outside the four enumerators.
  return "?";
}

}  // namespace

int main() {
  auto loader = webview2::open_builtin_loader();
  // Exit codes: 3 when no runtime is available, 1 when creating the web view fails, otherwise the
  // quit code.
  if (auto version = loader->available_runtime_version(); !version) {
    print("no-runtime\t" + version.error().message);
    return 3;
  }

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = window_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"Harness Window";
  RegisterClassExW(&wc);
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"Harness", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                50, 50, 640, 480, nullptr, nullptr, wc.hInstance, nullptr);

  WindowSpec spec;
  spec.user_agent = "Harness Agent/1.0";
  WebViewRequest request;
  request.settings = webview_settings(spec);
  WebViewSetup& setup = request.setup;
  setup.label = "main";
  setup.start_url = "https://quorin.site/vantor/";
  setup.init_scripts = {"first()", "const invokeKey = JSON.parse('\"0123456789abcdefghij\"')",
                        "third()"};
  setup.schemes = {{"orvane", std::make_shared<EchoScheme>("image/svg+xml")},
                   {"ipc", std::make_shared<EchoScheme>("application/json")}};
  setup.message_handler = std::make_shared<EchoMessages>();
  // The presence handle is copied out before request is moved into create, so it can still be
  // checked after the message loop ends.
  auto presence = setup.presence;

  webview2::WebViewLaunch launch;
  launch.options = {L"--harness-argument", L"fr-CA", L"143.0.3650.58"};
  launch.user_data_folder = L"C:\\harness-data";
  launch.on_file_drop = [](const FileDropEvent& e) {
    std::string paths;
    for (const std::string& p : e.paths)
      paths += "\t" + p;
    // Coordinates are truncated to int, and each path is appended after its own tab, e.g.
    // "file-drop\tdrop\t10,20\tC:\a.txt".
    print(std::string("file-drop\t") + kind_name(e.kind) + "\t" + std::to_string(int(e.x)) + "," +
          std::to_string(int(e.y)) + paths);
  };

  launch.on_page_loaded = [] { print("page-loaded"); };
  // The hosted page data reads setup.start_url and setup.label, so it is filled only after the
  // setup is complete.
  request.hosted = {setup.start_url, "Harness", OfflinePageLanguage::English, setup.label};
  auto host =
      webview2::WebView2Host::create(*loader, window, std::move(request), std::move(launch));
  if (!host) {
    print("create-failed\tfailed to create webview: " + host.error().message);
    return 1;
  }
  print("created");
  MSG msg;
  // GetMessageW returns 0 on WM_QUIT and -1 on error; the "> 0" test stops the loop on both.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  print(std::string("presence\t") + (presence->alive() ? "alive" : "gone"));
  // After WM_QUIT, wParam holds the code given to PostQuitMessage, which is 0 here.
  return static_cast<int>(msg.wParam);
}
