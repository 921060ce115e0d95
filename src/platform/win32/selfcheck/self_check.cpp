// zorvik-selfcheck.exe: what only a real WebView2 runtime can confirm about our declarations and
// our loader, one command away on a Windows machine. It finds and starts the runtime with the
// program's own loader, creates a web view in a hidden window with the program's own binding
// and page scripts, runs each check, prints one line per check and a summary, and exits with
// status 1 when any check failed (2 when the web view could not be made at all).
#include <windows.h>
// After windows.h, which they build on.
#include <objbase.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/page_scripts.h"
#include "platform/win32/webview2/hresult_text.h"
#include "platform/win32/webview2/runtime_loader.h"
#include "platform/win32/webview2/webview2_host.h"

namespace {

using namespace zorvik;
using namespace zorvik::webview2;

// The page's checks, each reported by the page as the check's name, a line feed and the value.
constexpr char kPage[] = R"(<!doctype html><title>self-check</title><script>
const report = (check, value) => window.chrome.webview.postMessage(check + "\n" + value);
report("script order", (window.__selfCheckOrder || []).join(","));
const popup = window.open("about:blank", "_blank", "left=10,top=20,width=321,height=123");
report("window.open suppressed by put_Handled", popup === null ? "null" : "a window");
fetch("/header-block")
  .then(r => report("header block", r.status + " " + r.headers.get("Content-Type") + " " +
                                    r.headers.get("X-Self-Check")))
  .catch(e => report("header block", "failed: " + e));
</script>)";
// Its URL holds no /header-block, so when SelfCheckScheme answers it, the answer is kPage.
constexpr char kStartUrl[] = "https://orvane.localhost/self-check.html";

// One result; when an expectation fails, observed also carries the wanted value.
struct Check {
  std::string name;
  bool passed;
  std::string observed;
};

class Report {
 public:
  // Prints and flushes at once, so every line up to a crash or hang is already visible; the result
  // is then kept for finish.
  void add(std::string name, bool passed, std::string observed) {
    std::printf("%s %s: %s\n", passed ? "PASS" : "FAIL", name.c_str(), observed.c_str());
    std::fflush(stdout);
    checks_.push_back({std::move(name), passed, std::move(observed)});
  }
  // Passes only on exact string equality; on a failure, a popup check that saw a window prints "a
  // window (expected null)".
  void expect(std::string name, const std::string& observed, const std::string& wanted) {
    add(std::move(name), observed == wanted,
        observed == wanted ? observed : observed + " (expected " + wanted + ")");
  }
  // Returns 0 when every check passed and 1 otherwise, however many failed; 12 checks with 2
  // failures print "12 checks, 2 failed" and return 1.
  int finish() const {
    int failed = 0;
    for (const Check& check : checks_)
      failed += check.passed ? 0 : 1;
    std::printf("%zu checks, %d failed\n", checks_.size(), failed);
    return failed == 0 ? 0 : 1;
  }

 private:
  std::vector<Check> checks_;
};

// Eight upper-case hex digits let codes be compared as text: S_OK gives 0x00000000 and
// E_INVALIDARG 0x80070057. The 16 bytes hold the 10 characters and the terminator.
std::string hresult_text(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

// The local origin of the self-check: its page, and a response whose header block the page reads.
class SelfCheckScheme final : public SchemeHandler {
 public:
  // Every request gets status 200. A URL containing /header-block anywhere gets plain text with
  // the extra header; any other URL gets the page.
  void handle(HttpRequest request, ResponderPtr responder) override {
    HttpResponse response;
    response.status = 200;
    response.reason = "OK";
    std::string body;
    if (request.url.find("/header-block") != std::string::npos) {
      response.headers = {{"Content-Type", "text/plain"}, {"X-Self-Check", "arrived"}};
      body = "headers";
    } else {
      response.headers = {{"Content-Type", "text/html"}};
      body = kPage;
    }
    response.body.assign(body.begin(), body.end());
    responder->respond(std::move(response));
  }
};

// What the page reports, by check.
class PageReports final : public PageMessageHandler {
 public:
  explicit PageReports(std::map<std::string, std::string>& into) : into_(into) {}
  // Splits at the first line feed into check name and value; a message without a line feed is
  // ignored, and a repeated name overwrites. "header block\n200 text/plain arrived" stores "200
  // text/plain arrived" under "header block".
  void on_message(std::string_view text, std::string_view,
                  std::shared_ptr<ScriptEvaluator>) override {
    std::size_t line_feed = text.find('\n');
    if (line_feed != std::string_view::npos)
      into_[std::string(text.substr(0, line_feed))] = std::string(text.substr(line_feed + 1));
  }

 private:
  // Refers to the caller's map, which must outlive this handler.
  std::map<std::string, std::string>& into_;
};

// The script appends the name plus the expression's value to window.__selfCheckOrder, creating the
// array on first use. ("first", "\"\"") pushes "first"; the last marker pushes "last:function"
// when invoke is a function.
std::string marker_script(const std::string& name, const std::string& value_expression) {
  return "(window.__selfCheckOrder = window.__selfCheckOrder || []).push(\"" + name + "\" + " +
         value_expression + ");";
}

// Each check passes only when the call succeeds and the out pointer is non-null; each ComRef
// releases its reference at the end of its iteration.
void check_interfaces(Report& report, ICoreWebView2* webview) {
  struct Interface {
    const char* name;
    const GUID& iid;
  };
  const Interface on_webview[] = {{"ICoreWebView2", IID_ICoreWebView2},
                                  {"ICoreWebView2_22", IID_ICoreWebView2_22}};
  for (const Interface& i : on_webview) {
    ComRef<IUnknown> answer;
    HRESULT hr = webview->QueryInterface(i.iid, reinterpret_cast<void**>(answer.put()));
    report.add(std::string("QueryInterface ") + i.name, SUCCEEDED(hr) && answer, hresult_text(hr));
  }
  ComRef<ICoreWebView2Settings> settings;
  HRESULT hr = webview->get_Settings(settings.put());
  report.add("get_Settings", SUCCEEDED(hr) && settings, hresult_text(hr));
  // The settings queries need the settings object, so they are skipped; the get_Settings failure
  // has already been reported.
  if (!settings)
    return;
  const Interface on_settings[] = {{"ICoreWebView2Settings", IID_ICoreWebView2Settings},
                                   {"ICoreWebView2Settings2", IID_ICoreWebView2Settings2},
                                   {"ICoreWebView2Settings3", IID_ICoreWebView2Settings3},
                                   {"ICoreWebView2Settings4", IID_ICoreWebView2Settings4},
                                   {"ICoreWebView2Settings5", IID_ICoreWebView2Settings5},
                                   {"ICoreWebView2Settings6", IID_ICoreWebView2Settings6},
                                   {"ICoreWebView2Settings9", IID_ICoreWebView2Settings9}};
  for (const Interface& i : on_settings) {
    ComRef<IUnknown> answer;
    hr = settings->QueryInterface(i.iid, reinterpret_cast<void**>(answer.put()));
    report.add(std::string("QueryInterface ") + i.name, SUCCEEDED(hr) && answer, hresult_text(hr));
  }
}

// Adds the same filter twice. With all source kinds it must succeed; with no kinds it must be
// refused with E_INVALIDARG. Without ICoreWebView2_22, one failed check replaces both calls.
void check_request_filter(Report& report, ICoreWebView2* webview) {
  ComRef<ICoreWebView2_22> webview22;
  if (FAILED(webview->QueryInterface(IID_ICoreWebView2_22,
                                     reinterpret_cast<void**>(webview22.put()))) ||
      !webview22) {
    report.add("request filter with source kinds", false, "no ICoreWebView2_22");
    return;
  }
  HRESULT all = webview22->AddWebResourceRequestedFilterWithRequestSourceKinds(
      L"https://self-check.invalid/*", kWebResourceContextAll, kWebResourceSourceKindsAll);
  report.expect("request filter with source kinds ALL", hresult_text(all), hresult_text(S_OK));
  HRESULT none = webview22->AddWebResourceRequestedFilterWithRequestSourceKinds(
      L"https://self-check.invalid/*", kWebResourceContextAll, 0);
  report.expect("request filter with source kinds 0", hresult_text(none),
                hresult_text(E_INVALIDARG));
}

// The controller's later interfaces and the calls the shell makes on them: the drop refusal
// (slot 37, read back through slot 36) and the keyboard focus.
void check_controller(Report& report, ICoreWebView2Controller* controller) {
  ComRef<ICoreWebView2Controller2> controller2;
  HRESULT hr = controller->QueryInterface(IID_ICoreWebView2Controller2,
                                          reinterpret_cast<void**>(controller2.put()));
  report.add("QueryInterface ICoreWebView2Controller2", SUCCEEDED(hr) && controller2,
             hresult_text(hr));
  ComRef<ICoreWebView2Controller4> controller4;
  hr = controller->QueryInterface(IID_ICoreWebView2Controller4,
                                  reinterpret_cast<void**>(controller4.put()));
  report.add("QueryInterface ICoreWebView2Controller4", SUCCEEDED(hr) && controller4,
             hresult_text(hr));
  if (controller4) {
    // Starts as TRUE, so only an explicit refusal passes; a failed call reports its HRESULT
    // instead.
    BOOL allowed = TRUE;
    hr = controller4->get_AllowExternalDrop(&allowed);
    report.expect("external drops refused",
                  SUCCEEDED(hr) ? (allowed ? "allowed" : "refused") : hresult_text(hr), "refused");
  }
  // Only the HRESULT is compared; where focus ends up is not checked.
  report.expect("MoveFocus(programmatic)",
                hresult_text(controller->MoveFocus(kMoveFocusProgrammatic)), hresult_text(S_OK));
}

// The hidden window handles nothing itself; every message gets default processing.
LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Runs the message loop until `done` holds or the deadline passes.
template <class Done>
void pump_until(Done done, DWORD milliseconds) {
  // The DWORD subtraction stays correct across a tick-count wrap, because unsigned arithmetic
  // wraps the same way.
  DWORD start = GetTickCount();
  // A thread timer without a window posts WM_TIMER every 50 ms. GetMessageW therefore returns, and
  // the deadline is tested, even when nothing else arrives.
  UINT_PTR timer = SetTimer(nullptr, 0, 50, nullptr);
  MSG msg;
  // The loop also stops when GetMessageW returns 0 (quit) or -1 (error).
  while (!done() && GetTickCount() - start < milliseconds && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  KillTimer(nullptr, timer);
}

}  // namespace

// Exits with finish's status, except 2 when the web view cannot be made; in that case no summary
// line is printed.
int main() {
  Report report;
  auto loader = open_builtin_loader();
  auto version = loader->available_runtime_version();
  // Without a runtime nothing else can run, and the single failed check makes finish return 1.
  if (!version) {
    report.add("runtime found", false, version.error().message);
    return report.finish();
  }
  std::string version_text;
  utf16_to_utf8(version->c_str(), version_text);
  report.add("runtime found", true, version_text);

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = window_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"Zorvik Self-Check";
  RegisterClassExW(&wc);
  // Never shown: the checks need a web view, not a window on screen.
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"Zorvik self-check", WS_OVERLAPPEDWINDOW, 0,
                                0, 800, 600, nullptr, nullptr, wc.hInstance, nullptr);

  std::map<std::string, std::string> page;
  std::optional<NewWindowRequest> popup;
  WindowSpec spec;
  spec.use_https_scheme = true;  // the https local-origin filter is among the checks
  WebViewSetup setup;
  setup.label = "self-check";
  setup.start_url = kStartUrl;
  PageScripts scripts =
      PageScripts::prepare("0123456789abcdefghij", PageScriptOptions{"windows", true, false});
  // The markers surround the page scripts. If init scripts run in the order given, the page
  // reports "first,last:function", which also shows that the page scripts defined invoke as a
  // function.
  setup.init_scripts.push_back(marker_script("first", "\"\""));
  for (std::string& script : scripts.for_webview("self-check", "self-check", {}))
    setup.init_scripts.push_back(std::move(script));
  setup.init_scripts.push_back(
      marker_script("last:", "typeof (window.__ORVANE_INTERNALS__ || {}).invoke"));
  setup.schemes = {{"orvane", std::make_shared<SelfCheckScheme>()}};
  // Page reports land in `page`, which the wait and the checks below read.
  setup.message_handler = std::make_shared<PageReports>(page);
  WebViewLaunch launch;
  launch.options.target_compatible_browser_version = L"143.0.3650.58";
  wchar_t temp[MAX_PATH];
  DWORD length = GetTempPathW(MAX_PATH, temp);
  // GetTempPathW's result ends in a backslash, so the folder name is appended directly; length
  // excludes the terminator.
  launch.user_data_folder = std::wstring(temp, length) + L"zorvik-selfcheck";
  // Keeps the request for the size check below and returns true; the page's own check expects
  // window.open to give null.
  launch.on_new_window = [&popup](const NewWindowRequest& request) {
    popup = request;
    return true;
  };
  auto host = WebView2Host::create(*loader, window, spec, std::move(setup), std::move(launch));
  // On failure the creation error is the observed text.
  report.add("web view created", host.ok(), host.ok() ? "yes" : host.error().message);
  if (!host)
    return 2;

  ICoreWebView2* webview = (*host)->webview();
  check_interfaces(report, webview);
  check_request_filter(report, webview);
  check_controller(report, (*host)->controller());

  const char* page_checks[] = {"script order", "window.open suppressed by put_Handled",
                               "header block"};
  pump_until([&] { return page.size() >= std::size(page_checks); }, 30000);
  // Any report at all shows that the page was served and its script ran.
  report.add("https local origin serves the page", !page.empty(),
             page.empty() ? "the page reported nothing" : "the page ran");
  report.expect("script order", page.count("script order") ? page["script order"] : "<none>",
                "first,last:function");
  report.expect("window.open suppressed by put_Handled",
                page.count("window.open suppressed by put_Handled")
                    ? page["window.open suppressed by put_Handled"]
                    : "<none>",
                "null");
  // The page asked for width=321 and height=123, so the request must carry them as cx and cy,
  // giving "321x123"; no request or no size fails with its own text.
  std::string size = "<no request>";
  if (popup)
    size = popup->size ? std::to_string(popup->size->cx) + "x" + std::to_string(popup->size->cy)
                       : "<no size>";
  report.expect("popup width and height in their slots", size, "321x123");
  report.expect("header block", page.count("header block") ? page["header block"] : "<none>",
                "200 text/plain arrived");
  // The web view is torn down while its parent window still exists.
  host->reset();
  DestroyWindow(window);
  return report.finish();
}
