// zorvik-selfcheck.exe: what only a real WebView2 runtime can confirm about our declarations,
// our loader and our host, one command away on a Windows machine. It finds and starts the
// runtime with the program's own loader, creates a web view in a hidden window with the
// program's own host, binding and page scripts, runs each check and prints one line per check:
//   PASS / FAIL    what it observed (and what it expected)
//   SILENT         a check the page itself answers, when the page said nothing at all
//   INFO           a fact for the bug report (the windows under the host, the start-up figure,
//                  the notification permission a page reads before it asks)
// then a summary, and writes the same report as text and as JSON beside the executable (or in
// the temporary folder when that is not writable). Exit status: 0 every check passed, 1 a check
// failed, 2 no web view could be made, 3 nothing failed but the page never answered.
//
// Internally it also runs itself as "zorvik-selfcheck.exe --start-up ours|bare" to time one
// start-up from the process's start (see time_start_up).
#include <windows.h>
// After windows.h, which they build on.
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_descriptor.h"
#include "bridge/page_scripts.h"
#include "common/log/log_location.h"
#include "common/system/named_thread.h"
#include "common/system/user_folders.h"
#include "common/system/windows_text.h"
#include "common/text/ascii.h"
#include "common/text/utf8.h"
#include "platform/win32/system_settings.h"
#include "platform/win32/webview2/handler_types.h"
#include "platform/win32/webview2/hresult_text.h"
#include "platform/win32/webview2/runtime_loader.h"
#include "platform/win32/webview2/webview2_host.h"
#include "platform/win32/win32_entries.h"
#include "window/data_folder.h"
#include "window/webview_environment.h"

namespace {

using namespace zorvik;
using namespace zorvik::webview2;

// The page's checks, each reported by the page as the check's name, a line feed and the value.
// It reports on every load, so a page made again after a failure reports again.
constexpr char kPage[] = R"(<!doctype html><title>self-check</title><script>
const report = (check, value) => window.chrome.webview.postMessage(check + "\n" + value);
report("notification permission",
       typeof Notification === "function" ? Notification.permission : "no Notification API");
window.__selfCheckPong = () => report("bridge answer", "pong");
report("script order", (window.__selfCheckOrder || []).join(","));
report("bridge", "ping");
const popup = window.open("about:blank", "_blank", "left=10,top=20,width=321,height=123");
report("window.open returned", popup === null ? "null" : "a window proxy");
fetch("/header-block")
  .then(r => report("header block", r.status + " " + r.headers.get("Content-Type") + " " +
                                    r.headers.get("X-Self-Check")))
  .catch(e => report("header block", "failed: " + e));
</script>)";
constexpr char kPageUrl[] = "https://orvane.localhost/self-check.html";
// What a start-up is timed to: the first completed navigation of a small local page.
constexpr char kStartUpPage[] = "<!doctype html><title>start-up</title><p>start-up</p>";
constexpr char kStartUpUrl[] = "http://orvane.localhost/start-up.html";  // as the program's
constexpr int kStartUpRuns = 3;  // of each kind, alternating; the median counts
constexpr char kInvokeKey[] = "0123456789abcdefghij";
constexpr DWORD kPageGraceMs = 3000;  // after the page's navigation completed
constexpr DWORD kPageLimitMs = 30000;
constexpr char kExpectedScriptOrder[] = "first,last:function";
constexpr std::size_t kLogLinesReported = 50;

enum class Outcome { Pass, Fail, Silent, Info };

struct Check {
  std::string name;
  Outcome outcome;
  std::string observed;
};

std::string hresult_text(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

std::string utf8(const std::wstring& text) {
  return narrow(text);
}

// The folder of this executable, with its trailing separator.
std::wstring own_folder() {
  wchar_t path[MAX_PATH] = L"";
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

std::wstring temp_folder() {
  wchar_t temp[MAX_PATH] = L"";
  DWORD length = GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp, length);
}

class Report {
 public:
  void add(std::string name, bool passed, std::string observed) {
    put({std::move(name), passed ? Outcome::Pass : Outcome::Fail, std::move(observed)});
  }
  void expect(std::string name, const std::string& observed, const std::string& wanted) {
    add(std::move(name), observed == wanted,
        observed == wanted ? observed : observed + " (expected " + wanted + ")");
  }
  // A check the page answers: silent when the page never said anything.
  void expect_from_page(std::string name, bool page_spoke, const std::string& observed,
                        const std::string& wanted) {
    if (!page_spoke)
      silent(std::move(name));
    else
      expect(std::move(name), observed, wanted);
  }
  void silent(std::string name) {
    put({std::move(name), Outcome::Silent,
         "the page said nothing (only a page engine answers this)"});
  }
  void info(std::string name, std::string text) {
    put({std::move(name), Outcome::Info, std::move(text)});
  }
  void set_runtime(std::string version) { runtime_ = std::move(version); }
  // The program's log and its last lines, quoted at the end of both copies of the report.
  void set_program_log(std::string path, std::vector<std::string> lines) {
    log_path_ = std::move(path);
    log_lines_ = std::move(lines);
  }
  nlohmann::ordered_json& extra() { return extra_; }

  // Prints the summary, writes both copies of the report and gives the exit status.
  int finish() {
    int failed = count(Outcome::Fail), silent = count(Outcome::Silent);
    int checks = static_cast<int>(checks_.size()) - count(Outcome::Info);
    summary_ = std::to_string(checks) + " checks, " + std::to_string(failed) + " failed";
    if (silent > 0)
      summary_ += ", " + std::to_string(silent) + " unanswered by the page";
    write_files();
    std::printf("%s\n", summary_.c_str());
    std::fflush(stdout);
    return failed > 0 ? 1 : silent > 0 ? 3 : 0;
  }

 private:
  static const char* label(Outcome outcome) {
    switch (outcome) {
      case Outcome::Pass:
        return "PASS";
      case Outcome::Fail:
        return "FAIL";
      case Outcome::Silent:
        return "SILENT";
      case Outcome::Info:
        return "INFO";
    }
    return "?";
  }
  static std::string line(const Check& check) {
    return std::string(label(check.outcome)) + " " + check.name + ": " + check.observed;
  }
  void put(Check check) {
    std::printf("%s\n", line(check).c_str());
    std::fflush(stdout);
    checks_.push_back(std::move(check));
  }
  int count(Outcome outcome) const {
    return static_cast<int>(std::count_if(checks_.begin(), checks_.end(),
                                          [&](const Check& c) { return c.outcome == outcome; }));
  }

  // Beside the executable, else in the temporary folder; both paths are printed.
  void write_files() const {
    nlohmann::ordered_json json;
    json["tool"] = "zorvik-selfcheck";
    json["runtime"] = runtime_;
    json["checks"] = nlohmann::json::array();
    for (const Check& check : checks_) {
      const std::string outcome = ascii_lower(label(check.outcome));
      json["checks"].push_back(
          {{"name", check.name}, {"outcome", outcome}, {"observed", check.observed}});
    }
    for (const auto& [key, value] : extra_.items())
      json[key] = value;
    std::string text;
    for (const Check& check : checks_)
      text += line(check) + "\n";
    if (!log_path_.empty()) {
      text += "\nthe program's log, " + log_path_ + ", its last " +
              std::to_string(log_lines_.size()) + " lines:\n";
      for (const std::string& line : log_lines_)
        text += line + "\n";
      text += "\n";
      // Lossy: a line cut inside a character must not stop the JSON.
      nlohmann::ordered_json lines = nlohmann::ordered_json::array();
      for (const std::string& line : log_lines_)
        lines.push_back(utf8_lossy(line));
      json["program_log"] = {{"path", log_path_}, {"last_lines", std::move(lines)}};
    }
    text += summary_ + "\n";
    json["summary"] = summary_;
    for (const std::wstring& folder : {own_folder(), temp_folder()}) {
      std::wstring base = folder + L"zorvik-selfcheck-report";
      if (write(base + L".txt", text) && write(base + L".json", json.dump(2) + "\n")) {
        std::printf("report written to %s.txt and %s.json\n", utf8(base).c_str(),
                    utf8(base).c_str());
        return;
      }
    }
    std::printf("the report could not be written to a file\n");
  }
  static bool write(const std::wstring& path, const std::string& content) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
      return false;
    DWORD written = 0;
    BOOL ok =
        WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == content.size();
  }

  std::vector<Check> checks_;
  std::string runtime_;
  std::string summary_;
  std::string log_path_;
  std::vector<std::string> log_lines_;
  nlohmann::ordered_json extra_ = nlohmann::ordered_json::object();
};

// The local origin of the self-check: its pages, and a response whose header block the page
// reads. Remembers whether the runtime asked for the check page.
class SelfCheckScheme final : public SchemeHandler {
 public:
  explicit SelfCheckScheme(std::shared_ptr<bool> page_served = nullptr)
      : page_served_(std::move(page_served)) {}
  void handle(HttpRequest request, ResponderPtr responder) override {
    HttpResponse response;
    response.status = 200;
    response.reason = "OK";
    std::string body;
    if (request.url.find("/header-block") != std::string::npos) {
      response.headers = {{"Content-Type", "text/plain"}, {"X-Self-Check", "arrived"}};
      body = "headers";
    } else if (request.url.find("/start-up.html") != std::string::npos) {
      response.headers = {{"Content-Type", "text/html"}};
      body = kStartUpPage;
    } else {
      response.headers = {{"Content-Type", "text/html"}};
      body = kPage;
      if (page_served_)
        *page_served_ = true;
    }
    response.body.assign(body.begin(), body.end());
    responder->respond(std::move(response));
  }

 private:
  std::shared_ptr<bool> page_served_;
};

// What the page reports, by check. Answers the page's "bridge" ping through the reply path the
// program's bridge uses (a script run in the page).
class PageReports final : public PageMessageHandler {
 public:
  void on_message(std::string_view text, std::string_view,
                  std::shared_ptr<ScriptEvaluator> page) override {
    std::size_t line_feed = text.find('\n');
    if (line_feed == std::string_view::npos)
      return;
    std::string check(text.substr(0, line_feed));
    std::string value(text.substr(line_feed + 1));
    if (check == "bridge" && value == "ping" && page)
      page->evaluate_script("window.__selfCheckPong && window.__selfCheckPong();");
    reports[check] = value;
  }
  std::string value(const std::string& check) const {
    auto found = reports.find(check);
    return found == reports.end() ? "<none>" : found->second;
  }
  std::map<std::string, std::string> reports;
};

std::string marker_script(const std::string& name, const std::string& value_expression) {
  return "(window.__selfCheckOrder = window.__selfCheckOrder || []).push(\"" + name + "\" + " +
         value_expression + ");";
}

// The program's setup of a web view, pointed at the self-check's own local origin.
WebViewSetup self_check_setup(const std::string& start_url, std::shared_ptr<PageReports> reports,
                              std::shared_ptr<bool> page_served) {
  WebViewSetup setup;
  setup.label = "self-check";
  setup.start_url = start_url;
  PageScripts scripts = PageScripts::prepare(kInvokeKey, PageScriptOptions{"windows", true, false});
  setup.init_scripts.push_back(marker_script("first", "\"\""));
  for (std::string& script : scripts.for_webview("self-check", "self-check", {}))
    setup.init_scripts.push_back(std::move(script));
  setup.init_scripts.push_back(
      marker_script("last:", "typeof (window.__ORVANE_INTERNALS__ || {}).invoke"));
  setup.schemes = {{"orvane", std::make_shared<SelfCheckScheme>(std::move(page_served))}};
  setup.message_handler = std::move(reports);
  return setup;
}

// The environment options the program itself gives the main window's web view.
EnvironmentOptionValues program_options() {
  EnvironmentOptionValues values;
  auto arguments = browser_arguments(WindowSpec{});
  if (arguments)
    values.additional_browser_arguments = widen(*arguments);
  std::string language = user_interface_language();
  if (!language.empty())
    values.language = widen(language);
  values.target_compatible_browser_version = widen(kTargetCompatibleBrowserVersion);
  return values;
}

LRESULT window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Never shown: the checks need a web view, not a window on screen.
HWND make_hidden_window() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"Zorvik Self-Check";
  register_window_class<window_proc>(wc);
  return CreateWindowExW(0, wc.lpszClassName, L"Zorvik self-check", WS_OVERLAPPEDWINDOW, 0, 0, 800,
                         600, nullptr, nullptr, wc.hInstance, nullptr);
}

// Runs the message loop until `done` holds or `milliseconds` pass.
template <class Done>
void pump_until(Done done, DWORD milliseconds) {
  DWORD start = GetTickCount();
  UINT_PTR timer = SetTimer(nullptr, 0, 50, nullptr);
  MSG msg;
  while (!done() && GetTickCount() - start < milliseconds && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  KillTimer(nullptr, timer);
}

// Counts the navigations of the watched web view that completed. The handler stays with the
// web view, so what it counts is shared with it.
class NavigationWatch {
 public:
  void watch(ICoreWebView2* webview) {
    if (webview == nullptr)
      return;
    auto handler = NavigationCompleted::make(
        [state = state_](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
          if (state->completed++ == 0)
            state->first_tick = GetTickCount();
          return S_OK;
        });
    EventRegistrationToken token{};
    webview->add_NavigationCompleted(handler.get(), &token);
  }
  int completed() const { return state_->completed; }
  // Completed at least `grace` milliseconds ago.
  bool settled(DWORD grace) const {
    return state_->completed > 0 && GetTickCount() - state_->first_tick >= grace;
  }

 private:
  struct State {
    int completed = 0;
    DWORD first_tick = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

struct WindowSearch {
  DWORD ours, browser;
  std::set<HWND> found;
};

BOOL collect_visible_window(HWND window, LPARAM data) {
  auto* s = reinterpret_cast<WindowSearch*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (IsWindowVisible(window) && (pid == s->ours || (s->browser != 0 && pid == s->browser)))
    s->found.insert(window);
  return TRUE;
}

// The visible top-level windows of this process and of `browser_pid`.
std::set<HWND> visible_top_level_windows(DWORD browser_pid) {
  WindowSearch search{GetCurrentProcessId(), browser_pid, {}};
  enum_top_level_windows<collect_visible_window>(reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The request the program's realisation would make for `setup` in a window of `spec`.
WebViewRequest request_for(const WindowSpec& spec, WebViewSetup setup) {
  WebViewRequest request;
  request.settings = webview_settings(spec);
  request.secure_schemes = spec.use_https_scheme;
  request.file_drops_to_shell = spec.drag_drop_enabled;
  request.focus = spec.focus;
  request.hosted =
      HostedPage{setup.start_url, "Zorvik self-check", OfflinePageLanguage::English, setup.label};
  request.setup = std::move(setup);
  return request;
}

DWORD browser_process_id(ICoreWebView2* webview) {
  UINT32 pid = 0;
  if (webview == nullptr || FAILED(webview->get_BrowserProcessId(&pid)))
    return 0;
  return pid;
}

void check_runtime_search(Report& report, RuntimeSearchSystem& system,
                          const Expected<std::wstring>& version) {
  if (!version) {
    report.add("runtime found", false, version.error().message);
    return;
  }
  auto found = find_runtime(system, read_loader_overrides(system), L"");
  std::string where = found ? utf8(found->client_dll) : "<not found by the search>";
  report.set_runtime(utf8(*version));
  report.add("runtime found", found.has_value(), utf8(*version) + " at " + where);
}

// The folder the program's main window uses when its record names none, and what the loader's
// overrides make of it.
// Where the program keeps its log, with its last lines: what happened to the user, beside what
// this run observes. First, so that every report has it.
void report_program_log(Report& report) {
  auto path = program_log_path(kAppIdentifier);
  if (!path) {
    report.info("program log", "nowhere: the local application-data folder is unknown");
    return;
  }
  std::vector<std::string> lines = last_log_lines(*path, kLogLinesReported);
  report.info("program log", *path + (lines.empty() ? " (nothing written yet)"
                                                    : " (its last " + std::to_string(lines.size()) +
                                                          " lines are in the report)"));
  report.set_program_log(*path, std::move(lines));
}

void check_data_folder(Report& report, RuntimeSearchSystem& system) {
  std::string identifier;
  auto built = run_on_named_thread("descriptor", 8u << 20,
                                   [&] { identifier = build_app_descriptor().identifier; });
  auto base = local_application_data_folder();
  auto folder = built ? resolve_data_folder(base, std::nullopt, identifier) : std::nullopt;
  if (!folder) {
    report.add("default data folder", false,
               built ? "the local application-data folder is unknown" : built.error().message);
    return;
  }
  std::wstring wide = widen(*folder);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  std::string observed =
      *folder + (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                     ? " (exists)"
                     : " (made at the program's first start)");
  std::wstring effective = effective_user_data_folder(system, read_loader_overrides(system), wide);
  if (effective != wide)
    observed += "; the loader's override replaces it with " + utf8(effective);
  report.add("default data folder", true, observed);
}

// The build of a runtime's version, its third part ("143.0.3650.58": 3650), which is the build of
// the SDK whose interfaces it has; -1 when the text has none.
int runtime_build(const std::string& version) {
  std::size_t at = 0;
  for (int dot = 0; dot < 2; ++dot) {
    at = version.find('.', at);
    if (at == std::string::npos)
      return -1;
    ++at;
  }
  int build = -1;
  for (; at < version.size() && is_ascii_digit(version[at]) && build < 1000000; ++at)
    build = (build < 0 ? 0 : build * 10) + (version[at] - '0');
  return build;
}

void check_interfaces(Report& report, ICoreWebView2* webview, const std::string& runtime) {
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
  // Used when the runtime has them: one of the SDK's build or later must answer, an older one
  // need not.
  struct Later {
    const char* name;
    const GUID& iid;
    int since_build;
  };
  const Later later[] = {{"ICoreWebView2_19", IID_ICoreWebView2_19, 1823},
                         {"ICoreWebView2_24", IID_ICoreWebView2_24, 2739}};
  const int build = runtime_build(runtime);
  for (const Later& i : later) {
    ComRef<IUnknown> answer;
    HRESULT hr = webview->QueryInterface(i.iid, reinterpret_cast<void**>(answer.put()));
    const bool answered = SUCCEEDED(hr) && answer;
    const bool due = build >= i.since_build;
    report.add(std::string("QueryInterface ") + i.name, answered || !due,
               hresult_text(hr) + (answered || due
                                       ? ""
                                       : " (a runtime before build " +
                                             std::to_string(i.since_build) + " need not have it)"));
  }
  ComRef<ICoreWebView2Settings> settings;
  HRESULT hr = webview->get_Settings(settings.put());
  report.add("get_Settings", SUCCEEDED(hr) && settings, hresult_text(hr));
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

// The controller's later interfaces and the calls the shell makes on them: the background colour
// (slot 27, read back through slot 26), the drop refusal (slot 37, read back through slot 36)
// and the keyboard focus.
void check_controller(Report& report, ICoreWebView2Controller* controller) {
  ComRef<ICoreWebView2Controller2> controller2;
  HRESULT hr = controller->QueryInterface(IID_ICoreWebView2Controller2,
                                          reinterpret_cast<void**>(controller2.put()));
  report.add("QueryInterface ICoreWebView2Controller2", SUCCEEDED(hr) && controller2,
             hresult_text(hr));
  if (controller2) {
    const WebView2Color wanted{255, 18, 52, 86};
    WebView2Color read{0, 0, 0, 0};
    hr = controller2->put_DefaultBackgroundColor(wanted);
    if (SUCCEEDED(hr))
      hr = controller2->get_DefaultBackgroundColor(&read);
    auto text = [](WebView2Color c) {
      return "ARGB " + std::to_string(c.A) + "," + std::to_string(c.R) + "," + std::to_string(c.G) +
             "," + std::to_string(c.B);
    };
    report.expect("DefaultBackgroundColor read back", SUCCEEDED(hr) ? text(read) : hresult_text(hr),
                  text(wanted));
  }
  ComRef<ICoreWebView2Controller4> controller4;
  hr = controller->QueryInterface(IID_ICoreWebView2Controller4,
                                  reinterpret_cast<void**>(controller4.put()));
  report.add("QueryInterface ICoreWebView2Controller4", SUCCEEDED(hr) && controller4,
             hresult_text(hr));
  if (controller4) {
    BOOL allowed = TRUE;
    hr = controller4->get_AllowExternalDrop(&allowed);
    report.expect("external drops refused",
                  SUCCEEDED(hr) ? (allowed ? "allowed" : "refused") : hresult_text(hr), "refused");
  }
  report.expect("MoveFocus(programmatic)",
                hresult_text(controller->MoveFocus(kMoveFocusProgrammatic)), hresult_text(S_OK));
}

// Every window under the host: its class, whose process it is, and whether it took our drop
// target. Windows of our own process must all have taken it; the runtime's browser process may
// keep its own (OLE keeps a window's target in its own process), which the refusal of external
// drops covers.
void check_windows_under_host(Report& report, WebView2Host& host, DWORD browser_pid) {
  std::vector<HWND> windows = window_and_descendants(host.host_window());
  nlohmann::ordered_json listed = nlohmann::json::array();
  int ours_without = 0;
  for (HWND window : windows) {
    wchar_t name[256] = L"";
    GetClassNameW(window, name, 256);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    std::string owner = pid == GetCurrentProcessId() ? "ours"
                        : (browser_pid != 0 && pid == browser_pid)
                            ? "the runtime's browser process"
                            : "process " + std::to_string(pid);
    bool taken = host.holds_drop_target(window);
    if (pid == GetCurrentProcessId() && !taken)
      ++ours_without;
    report.info("window under the host",
                utf8(name) + ", " + owner + ", " +
                    (taken ? "took our drop target" : "keeps its own drop target"));
    listed.push_back(
        {{"class", utf8(name)}, {"process", owner}, {"pid", pid}, {"took_our_drop_target", taken}});
  }
  report.extra()["windows_under_host"] = listed;
  report.add("our windows under the host took our drop target", ours_without == 0,
             std::to_string(windows.size()) + " windows, " + std::to_string(ours_without) +
                 " of ours without it");
}

// Ends the runtime's browser process and watches the host make the web view again in the same
// window; then the page's own word that its scripts and the bridge answer.
void check_browser_process_recovery(Report& report, WebView2Host& host, PageReports& page) {
  ComRef<ICoreWebView2> before = ComRef<ICoreWebView2>::retain(host.webview());
  HWND host_window = host.host_window();
  DWORD pid = browser_process_id(before.get());
  if (pid == 0 || pid == GetCurrentProcessId()) {
    report.add("web view made again after the browser process ended", false,
               "get_BrowserProcessId names no other process (" + std::to_string(pid) + ")");
    return;
  }
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
  if (process == nullptr || !TerminateProcess(process, 1)) {
    report.add("web view made again after the browser process ended", false,
               "process " + std::to_string(pid) + " could not be ended: " +
                   webview2_error_text(HRESULT_FROM_WIN32(GetLastError())));
    if (process)
      CloseHandle(process);
    return;
  }
  WaitForSingleObject(process, 10000);
  CloseHandle(process);
  page.reports.clear();

  NavigationWatch navigation;
  pump_until([&] { return host.webview() != nullptr && host.webview() != before.get(); }, 30000);
  ICoreWebView2* after = host.webview();
  bool remade = after != nullptr && after != before.get();
  if (remade)
    navigation.watch(after);
  DWORD new_pid = browser_process_id(after);
  bool same_host = host.host_window() == host_window && IsWindow(host_window);
  report.add("web view made again after the browser process ended", remade && same_host,
             std::string(remade ? "made again" : "not made again within 30 s") +
                 (same_host ? " in the same host" : " without its host") + " (browser process " +
                 std::to_string(pid) + " ended, now " + std::to_string(new_pid) + ")");
  if (!remade)
    return;
  pump_until(
      [&] {
        return (page.reports.count("script order") && page.reports.count("bridge answer")) ||
               navigation.settled(kPageGraceMs);
      },
      kPageLimitMs);
  report.expect_from_page("page back after the browser process ended (scripts and bridge)",
                          !page.reports.empty(),
                          page.value("script order") + " / " + page.value("bridge answer"),
                          std::string(kExpectedScriptOrder) + " / pong");
}

// ---- start-up timing ----

struct StartUpRun {
  double milliseconds = 0;
  DWORD browser_pid = 0;
};

// Milliseconds from this process's start until now.
double since_process_start() {
  FILETIME created{}, exited{}, kernel{}, user{}, now{};
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  GetSystemTimePreciseAsFileTime(&now);
  auto ticks = [](FILETIME t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return static_cast<double>(ticks(now) - ticks(created)) / 10000.0;
}

// A web view made for timing, and what keeps it alive.
struct TimedWebView {
  std::unique_ptr<WebView2Host> host;
  ComRef<ICoreWebView2Controller> controller;
  ComRef<ICoreWebView2> webview;
};

// Through the program's host: settings, drop takeover, page scripts, local origin, navigation.
Expected<TimedWebView> start_ours(RuntimeLoader& loader, HWND window,
                                  const std::wstring& data_folder) {
  WebViewLaunch launch;
  launch.options = program_options();
  launch.user_data_folder = data_folder;
  auto created = WebView2Host::create(
      loader, window, request_for(WindowSpec{}, self_check_setup(kStartUpUrl, nullptr, nullptr)),
      std::move(launch));
  if (!created)
    return std::move(created).error();
  if (!*created)
    return make_error("no web view");
  TimedWebView made;
  made.host = std::move(*created);
  made.webview = ComRef<ICoreWebView2>::retain(made.host->webview());
  return made;
}

// Through the same loader with the same options, an environment and a controller alone.
Expected<TimedWebView> start_bare(RuntimeLoader& loader, HWND window,
                                  const std::wstring& data_folder) {
  auto options = make_environment_options(program_options());
  ComRef<ICoreWebView2Environment> environment;
  HRESULT result = E_PENDING;
  auto environment_made = EnvironmentCompleted::make([&](HRESULT hr, ICoreWebView2Environment* e) {
    result = hr;
    environment = ComRef<ICoreWebView2Environment>::retain(e);
    return S_OK;
  });
  HRESULT hr = loader.create_environment(L"", data_folder, options.get(), environment_made.get());
  if (SUCCEEDED(hr))
    pump_until([&] { return result != E_PENDING; }, 60000);
  if (FAILED(hr) || FAILED(result) || !environment)
    return make_error(webview2_error_text(FAILED(hr) ? hr : result));

  TimedWebView made;
  result = E_PENDING;
  auto controller_made = ControllerCompleted::make([&](HRESULT h, ICoreWebView2Controller* c) {
    result = h;
    made.controller = ComRef<ICoreWebView2Controller>::retain(c);
    return S_OK;
  });
  hr = environment->CreateCoreWebView2Controller(window, controller_made.get());
  if (SUCCEEDED(hr))
    pump_until([&] { return result != E_PENDING; }, 60000);
  if (FAILED(hr) || FAILED(result) || !made.controller)
    return make_error(webview2_error_text(FAILED(hr) ? hr : result));
  if (FAILED(hr = made.controller->get_CoreWebView2(made.webview.put())) || !made.webview)
    return make_error(webview2_error_text(FAILED(hr) ? hr : E_POINTER));
  RECT rect{};
  GetClientRect(window, &rect);
  made.controller->put_Bounds(rect);
  made.controller->put_IsVisible(TRUE);
  return made;
}

// One start-up in this process, from its start to the first completed navigation of the
// start-up page, "ours" or "bare". Prints "start-up-ms <ms> <browser process id>", or
// "start-up-failed <why>".
int time_start_up(bool ours) {
  // As the program's window shell does before its first web view.
  if (FAILED(OleInitialize(nullptr))) {
    std::printf("start-up-failed OLE could not be initialised\n");
    return 1;
  }
  auto loader = open_builtin_loader();
  HWND window = make_hidden_window();
  std::wstring data_folder = temp_folder() + L"zorvik-selfcheck-start-up";
  auto made =
      ours ? start_ours(*loader, window, data_folder) : start_bare(*loader, window, data_folder);
  NavigationWatch navigation;
  std::string failure;
  if (!made) {
    failure = made.error().message;
  } else {
    // Ours navigates as it is made: that completion is still to come.
    navigation.watch(made->webview.get());
    std::wstring page = widen(kStartUpPage);
    HRESULT hr = ours ? S_OK : made->webview->NavigateToString(page.c_str());
    if (SUCCEEDED(hr))
      pump_until([&] { return navigation.completed() > 0; }, 60000);
    if (FAILED(hr))
      failure = webview2_error_text(hr);
    else if (navigation.completed() == 0)
      failure = "no navigation completed within 60 s";
  }
  double elapsed = since_process_start();
  if (!failure.empty()) {
    std::printf("start-up-failed %s\n", failure.c_str());
    return 1;
  }
  std::printf("start-up-ms %.1f %lu\n", elapsed,
              static_cast<unsigned long>(browser_process_id(made->webview.get())));
  std::fflush(stdout);
  if (made->controller)
    made->controller->Close();
  return 0;
}

// Runs this executable as "--start-up <kind>" and reads its figure.
Expected<StartUpRun> run_start_up(const wchar_t* kind) {
  wchar_t path[MAX_PATH] = L"";
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(path) + L"\" --start-up " + kind;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0))
    return make_error(webview2_error_text(HRESULT_FROM_WIN32(GetLastError())));
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION child{};
  BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                nullptr, &startup, &child);
  DWORD error = GetLastError();
  CloseHandle(write);
  if (!started) {
    CloseHandle(read);
    return make_error(webview2_error_text(HRESULT_FROM_WIN32(error)));
  }
  // Read once it has ended: a process it started may hold the pipe open longer.
  WaitForSingleObject(child.hProcess, 120000);
  CloseHandle(child.hProcess);
  CloseHandle(child.hThread);
  std::string output;
  char chunk[512];
  DWORD got = 0, available = 0;
  while (PeekNamedPipe(read, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
         ReadFile(read, chunk, sizeof chunk, &got, nullptr) && got > 0)
    output.append(chunk, got);
  CloseHandle(read);
  double ms = 0;
  unsigned long pid = 0;
  if (std::sscanf(output.c_str(), "start-up-ms %lf %lu", &ms, &pid) == 2)
    return StartUpRun{ms, static_cast<DWORD>(pid)};
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
    output.pop_back();
  return make_error(output.empty() ? std::string("no figure") : output);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Start-up on this machine, ours against a bare environment and controller, as a ratio of the
// medians: a figure for the report, never a pass or a fail. Each run waits for the browser
// process of the one before to end, so that none starts on another's.
void report_start_up(Report& report) {
  std::vector<double> ours, bare;
  for (int run = 0; run < 2 * kStartUpRuns; ++run) {
    bool is_ours = run % 2 == 1;
    auto measured = run_start_up(is_ours ? L"ours" : L"bare");
    if (!measured) {
      report.info("start-up", std::string("could not be timed (") + (is_ours ? "ours" : "bare") +
                                  "): " + measured.error().message);
      return;
    }
    (is_ours ? ours : bare).push_back(measured->milliseconds);
    if (measured->browser_pid != 0)
      if (HANDLE browser = OpenProcess(SYNCHRONIZE, FALSE, measured->browser_pid)) {
        WaitForSingleObject(browser, 10000);
        CloseHandle(browser);
      }
  }
  double ratio = median(ours) / median(bare);
  char text[160];
  std::snprintf(text, sizeof text,
                "process start to first completed navigation: ours %.0f ms, bare %.0f ms "
                "(medians of %d), ratio %.2f",
                median(ours), median(bare), kStartUpRuns, ratio);
  report.info("start-up", text);
  report.extra()["start_up"] = {{"ours_ms", ours}, {"bare_ms", bare}, {"ratio", ratio}};
}

// ---- the checks ----

int run_checks() {
  Report report;
  report_program_log(report);
  auto system = open_runtime_search_system();
  auto loader = open_builtin_loader();
  auto version = loader->available_runtime_version();
  check_runtime_search(report, *system, version);
  if (!version)
    return report.finish();
  check_data_folder(report, *system);

  HWND window = make_hidden_window();
  auto page = std::make_shared<PageReports>();
  auto page_served = std::make_shared<bool>(false);
  int popups = 0;
  std::optional<NewWindowRequest> popup;
  WindowSpec spec;
  spec.use_https_scheme = true;  // the https local-origin filter is among the checks
  WebViewLaunch launch;
  launch.options.target_compatible_browser_version = widen(kTargetCompatibleBrowserVersion);
  launch.user_data_folder = temp_folder() + L"zorvik-selfcheck";
  launch.on_new_window = [&](const NewWindowRequest& request) {
    ++popups;
    popup = request;
    return true;
  };
  std::set<HWND> windows_before = visible_top_level_windows(0);
  auto host = WebView2Host::create(*loader, window,
                                   request_for(spec, self_check_setup(kPageUrl, page, page_served)),
                                   std::move(launch));
  report.add("web view created", host.ok() && *host,
             host.ok() ? (*host ? "yes" : "the window went away") : host.error().message);
  if (!host || !*host) {
    report.finish();
    return 2;
  }
  WebView2Host& made = **host;
  NavigationWatch navigation;
  navigation.watch(made.webview());

  ICoreWebView2* webview = made.webview();
  DWORD browser_pid = browser_process_id(webview);
  report.add("get_BrowserProcessId", browser_pid != 0 && browser_pid != GetCurrentProcessId(),
             std::to_string(browser_pid));
  check_interfaces(report, webview, utf8(*version));
  check_request_filter(report, webview);
  check_controller(report, made.controller());
  check_windows_under_host(report, made, browser_pid);

  const char* page_checks[] = {"script order", "window.open returned", "header block",
                               "bridge answer"};
  pump_until(
      [&] {
        return std::all_of(std::begin(page_checks), std::end(page_checks),
                           [&](const char* check) { return page->reports.count(check) > 0; }) ||
               navigation.settled(kPageGraceMs);
      },
      kPageLimitMs);
  const bool spoke = !page->reports.empty() || *page_served || popups > 0;
  report.expect_from_page("https local origin serves the page", spoke,
                          *page_served ? "served" : "never asked for", "served");
  report.expect_from_page("script order", spoke, page->value("script order"), kExpectedScriptOrder);
  report.expect_from_page("bridge answers the page", spoke, page->value("bridge answer"), "pong");
  // After put_Handled(TRUE) the runtime opens nothing, and the page's window.open returns a
  // proxy to a stand-in window, not null: what counts is one event and no new window.
  std::string new_windows;
  int new_window_count = 0;
  for (HWND w : visible_top_level_windows(browser_pid))
    if (!windows_before.count(w)) {
      wchar_t name[256] = L"";
      GetClassNameW(w, name, 256);
      new_windows += std::string(new_window_count++ ? ", " : ": ") + utf8(name);
    }
  report.expect_from_page("window.open handled (one event, no new window)", spoke,
                          std::to_string(popups) + " event(s), " +
                              std::to_string(new_window_count) + " new window(s)" + new_windows,
                          "1 event(s), 0 new window(s)");
  if (spoke)
    report.info("window.open returned", page->value("window.open returned"));
  // What a page that never asked reads: whether the runtime lets pages notify at all.
  report.info("notification permission default",
              page->reports.count("notification permission")
                  ? page->value("notification permission")
                  : "the page said nothing (only a page engine answers this)");
  std::string size = "<no request>";
  if (popup)
    size = popup->size ? std::to_string(popup->size->cx) + "x" + std::to_string(popup->size->cy)
                       : "<no size>";
  report.expect_from_page("popup width and height in their slots", spoke, size, "321x123");
  report.expect_from_page("header block", spoke, page->value("header block"),
                          "200 text/plain arrived");

  check_browser_process_recovery(report, made, *page);
  host->reset();
  DestroyWindow(window);
  report_start_up(report);
  return report.finish();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--start-up")
    return time_start_up(std::string(argv[2]) == "ours");
  return run_checks();
}
