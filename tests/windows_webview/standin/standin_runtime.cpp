// A stand-in for Microsoft's WebView2 runtime, for tests under wine. It is built as
// EmbeddedBrowserWebView.dll, exporting the runtime's internal entry point, and the tests lay it
// out and register it where an installed runtime lives (a version folder holding
// EBWebView\x64\EmbeddedBrowserWebView.dll, named by the EBWebView value of a channel's
// ClientState key), so the program's own loader finds and starts it.
// It records what the program asks (standin_com.h) and replays the page activity of a scenario
// file instead of running a page.
//   ZORVIK_STANDIN_SCENARIO  scenario file (see the tests)
// Navigations raise NavigationStarting and NavigationCompleted as the runtime does; one to an
// origin the scenario calls unreachable fails as a connection that could not be made, and
// "replace-offline-page" has the page navigate away before the program's first string commits.
// "resume" plays the system's resume from sleep (WM_POWERBROADCAST to every top-level window). It
// also plays the system's network notifications, which wine never sends: the program's calls of
// iphlpapi's NotifyIpInterfaceChange (and NotifyNetworkConnectivityHintChange, where that
// exists) and CancelMibChangeNotify2 land in the stand-in, and "network-back" calls back.
// Asked for, it also runs a browser process of its own (this DLL under rundll32, one per
// controller) that the program may end, and that may own the page's window as the runtime's
// browser process does. An "update" installs a copy of this DLL as a newer version: that copy is
// a second instance in the same process, which plays the rest of the scenario.
#include <eventtoken.h>
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "standin_com.h"

namespace {

using namespace standin;

// The build number (third part) of the SDK that brought each interface: a runtime of that build
// or later has it. Follows Microsoft's release history, so an "older runtime" is one that existed.
struct Since {
  GUID iid;
  int build;
};
constexpr Since kSettingsSince[] = {
    {kIidSettings[0], 0},    {kIidSettings[1], 864},  {kIidSettings[2], 864},
    {kIidSettings[3], 902},  {kIidSettings[4], 902},  {kIidSettings[5], 992},
    {kIidSettings[6], 1185}, {kIidSettings[7], 1722}, {kIidSettings[8], 2420}};
constexpr Since kControllerSince[] = {
    {kIidController, 0}, {kIidController2, 774}, {kIidController3, 774}, {kIidController4, 1185}};
constexpr GUID kIidWebView18 = {
    0x7A626017, 0x28BE, 0x49B2, {0xB8, 0x65, 0x3B, 0xA2, 0xB3, 0x52, 0x2D, 0x90}};
constexpr Since kWebViewSince[] = {{kIidWebView, 0},
                                   {kIidWebView18, 1823},
                                   {kIidWebView19, 1823},
                                   {kIidWebView22, 2365},
                                   {kIidWebView24, 2739}};

// ---- the runtime's state ----

struct Action {
  std::vector<std::string> fields;
};

struct Runtime {
  HWND tasks = nullptr;
  std::deque<Action> actions;
  std::vector<std::string> scripts;                  // as added, in order
  std::vector<std::pair<int, std::string>> answers;  // request id, status and header block
  HRESULT environment_error = S_OK;
  int environment_failures_left = -1;  // -1: every creation fails with environment_error
  // Completions held back until the scenario says "complete" (or "release-unanswered").
  bool hold_environment = false;
  bool hold_controller = false;
  std::function<void()> held_completion;
  std::function<void()> held_release;
  bool queue_started = false;
  std::string invoke_key;
  std::string source;
  HWND parent = nullptr;
  HWND top = nullptr;
  HWND page = nullptr;
  int next_script = 0;
  int next_request = 0;
  // handlers the program registered
  void* resource_handler = nullptr;
  void* message_handler = nullptr;
  void* close_handler = nullptr;
  void* new_window_handler = nullptr;
  void* process_failed_handler = nullptr;
  void* full_screen_handler = nullptr;
  void* notification_handler = nullptr;
  // A new-window request the program deferred: its next controller is the popup's.
  bool popup_expected = false;
  void* popup_close_handler = nullptr;  // the popup page's window.close()
  HWND popup_window = nullptr;
  // the action in progress
  bool waiting = false;
  DWORD wait_until = 0;
  int waiting_request = -1;
  bool request_answered = false;
  bool waiting_for_page = false;  // until the page is navigated or reloaded again
  bool page_back = false;
  HWND late_window = nullptr;
  void* late_target = nullptr;
  bool waiting_for_takeover = false;
  int environments = 0;
  int actions_taken = 0;  // the scenario's actions begun so far, by this instance and earlier ones
  // This version was removed by an update: it answers as an uninstalled runtime. Its DLL has
  // been moved to `moved_file`.
  bool uninstalled = false;
  std::wstring moved_file;
  // The browser process ("browser-process" scenario line): started for each controller, owning
  // the page's window when asked ("browser-process\tpage-window").
  bool browser_process_wanted = false;
  bool browser_owns_page = false;
  HANDLE browser = nullptr;
  DWORD browser_pid = 0;
  std::vector<void*> navigation_starting_handlers;
  std::vector<void*> frame_navigation_starting_handlers;
  std::vector<void*> launching_handlers;  // LaunchingExternalUriScheme (ICoreWebView2_18)
  std::vector<void*> navigation_completed_handlers;
  UINT64 next_navigation = 1;
  std::vector<std::string> unreachable;  // origins whose navigations fail
  std::string replaces_offline_page;     // a page navigation that replaces the first string
  int offline_pages = 0;                 // strings navigated to so far
  int waiting_for_strings = 0;           // until this many strings were navigated to
  unsigned background = 0xFFFFFFFF;      // the controller's default background colour, ARGB
};

Runtime& runtime() {
  static Runtime instance;
  return instance;
}

// The third part of the version this runtime is laid out as, e.g. 3650 for a version folder
// "143.0.3650.58". A folder not named as a version (a fixed one) is taken as the newest.
int runtime_build() {
  std::string folder = runtime_folder();
  std::vector<std::string> parts = split(folder.substr(folder.find_last_of('\\') + 1), '.');
  if (parts.size() != 4 || parts[2].empty() ||
      parts[2].find_first_not_of("0123456789") != std::string::npos)
    return INT_MAX;
  return std::atoi(parts[2].c_str());
}

template <size_t N>
std::vector<GUID> interfaces_of(const Since (&table)[N]) {
  std::vector<GUID> out;
  for (const Since& entry : table)
    if (runtime_build() >= entry.build)
      out.push_back(entry.iid);
  return out;
}

// Starts the scenario's actions once, at the first navigation or the first held completion.
void start_queue();

// The runtime's objects are single-threaded: every call must come from the UI thread.
DWORD ui_thread = 0;
void check_thread(const char* call) {
  if (ui_thread != 0 && GetCurrentThreadId() != ui_thread)
    record({"wrong-thread", call});
}

void post(std::function<void()> task);
void run_next_action();

// ---- requests ----

struct Headers : Fake {
  std::vector<std::pair<std::string, std::string>> list;
};
struct Request : Fake {
  std::string method, url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool unreadable = false;
  bool withheld = false;  // the runtime hands over no body stream, as for some binary bodies
};
struct Response : Fake {
  int status = 0;
  std::string reason, headers, body;
  bool has_body = false;
};
struct Args : Fake {
  int id = 0;
  Request* request = nullptr;
  Response* response = nullptr;
  bool deferred = false;
  bool completed = false;
};
struct Deferral : Fake {
  Args* args = nullptr;
};

HRESULT STDMETHODCALLTYPE headers_iterator(Headers* self, void** out) {
  *out = make_header_iterator(self->list);
  return S_OK;
}
const VTable& headers_table() {
  static VTable t = VTable(9).set(8, headers_iterator);
  return t;
}

HRESULT STDMETHODCALLTYPE request_uri(Request* self, LPWSTR* out) {
  *out = co_string(self->url);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE request_method(Request* self, LPWSTR* out) {
  if (self->unreadable) {
    *out = nullptr;
    return E_FAIL;
  }
  *out = co_string(self->method);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE request_content(Request* self, IStream** out) {
  *out = self->body.empty() || self->withheld
             ? nullptr
             : SHCreateMemStream(reinterpret_cast<const BYTE*>(self->body.data()),
                                 static_cast<UINT>(self->body.size()));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE request_headers(Request* self, void** out) {
  auto* headers =
      make_fake<Headers>(headers_table(), "ICoreWebView2HttpRequestHeaders", {kIidRequestHeaders});
  headers->list = self->headers;
  *out = headers;
  return S_OK;
}
const VTable& request_table() {
  static VTable t = VTable(10)
                        .set(3, request_uri)
                        .set(5, request_method)
                        .set(7, request_content)
                        .set(9, request_headers);
  return t;
}

const VTable& response_table() {
  static VTable t = VTable(10);
  return t;
}

void record_response(Args* args) {
  Response* r = args->response;
  if (r == nullptr) {
    record({"response", std::to_string(args->id), "none"});
  } else {
    record({"response", std::to_string(args->id), std::to_string(r->status), r->reason, r->headers,
            r->has_body ? r->body : std::string("<no body>")});
  }
}

HRESULT STDMETHODCALLTYPE deferral_complete(Deferral* self) {
  check_thread("ICoreWebView2Deferral::Complete");
  Args* args = self->args;
  if (args->completed) {
    record({"deferral-completed-twice", std::to_string(args->id)});
    return E_FAIL;
  }
  args->completed = true;
  record_response(args);
  Runtime& rt = runtime();
  if (args->response)
    rt.answers.emplace_back(
        args->id, std::to_string(args->response->status) + "\n" + args->response->headers);
  if (rt.waiting_request == args->id)
    rt.request_answered = true;
  return S_OK;
}
const VTable& deferral_table() {
  static VTable t = VTable(4).set(3, deferral_complete);
  return t;
}

HRESULT STDMETHODCALLTYPE args_request(Args* self, void** out) {
  ++self->request->refs;
  *out = self->request;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE args_put_response(Args* self, Response* response) {
  check_thread("put_Response");
  if (response)
    ++response->refs;
  if (self->response)
    fake_release(self->response);
  self->response = response;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE args_deferral(Args* self, void** out) {
  self->deferred = true;
  ++self->refs;
  auto* deferral = make_fake<Deferral>(deferral_table(), "ICoreWebView2Deferral", {kIidDeferral});
  deferral->args = self;
  // The deferral keeps its args alive; released with the deferral.
  deferral->destroy = [](Fake* f) {
    auto* d = static_cast<Deferral*>(f);
    fake_release(d->args);
    delete d;
  };
  *out = deferral;
  return S_OK;
}
const VTable& args_table() {
  static VTable t = VTable(8).set(3, args_request).set(5, args_put_response).set(6, args_deferral);
  return t;
}

// ---- messages ----

struct MessageArgs : Fake {
  std::string text;
  bool is_string = true;
  bool lone_surrogate = false;  // the text ends in an unpaired high surrogate
};
HRESULT STDMETHODCALLTYPE message_source(MessageArgs*, LPWSTR* out) {
  *out = co_string(runtime().source);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE message_as_string(MessageArgs* self, LPWSTR* out) {
  if (!self->is_string) {
    *out = nullptr;
    return E_INVALIDARG;
  }
  std::wstring wide = widen(self->text);
  if (self->lone_surrogate)
    wide += static_cast<wchar_t>(0xD800);
  *out = static_cast<wchar_t*>(CoTaskMemAlloc((wide.size() + 1) * sizeof(wchar_t)));
  std::memcpy(*out, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  return S_OK;
}
const VTable& message_args_table() {
  static VTable t = VTable(6).set(3, message_source).set(5, message_as_string);
  return t;
}

// ---- settings ----

const char* setting_name(int slot) {
  switch (slot) {
    case 4:
      return "IsScriptEnabled";
    case 6:
      return "IsWebMessageEnabled";
    case 8:
      return "AreDefaultScriptDialogsEnabled";
    case 10:
      return "IsStatusBarEnabled";
    case 12:
      return "AreDevToolsEnabled";
    case 14:
      return "AreDefaultContextMenusEnabled";
    case 16:
      return "AreHostObjectsAllowed";
    case 18:
      return "IsZoomControlEnabled";
    case 20:
      return "IsBuiltInErrorPageEnabled";
    case 24:
      return "AreBrowserAcceleratorKeysEnabled";
    case 26:
      return "IsPasswordAutosaveEnabled";
    case 28:
      return "IsGeneralAutofillEnabled";
    case 30:
      return "IsPinchZoomEnabled";
    case 32:
      return "IsSwipeNavigationEnabled";
    case 34:
      return "HiddenPdfToolbarItems";
    case 36:
      return "IsReputationCheckingRequired";
    case 38:
      return "IsNonClientRegionSupportEnabled";
    default:
      return "?";
  }
}
template <int Slot>
HRESULT STDMETHODCALLTYPE put_setting(Fake*, INT32 value) {
  record({"setting", setting_name(Slot), std::to_string(value)});
  return S_OK;
}
HRESULT STDMETHODCALLTYPE put_user_agent(Fake*, LPCWSTR value) {
  record({"setting", "UserAgent", narrow(value)});
  return S_OK;
}
const VTable& settings_table() {
  static VTable t = VTable(39)
                        .set(4, put_setting<4>)
                        .set(6, put_setting<6>)
                        .set(8, put_setting<8>)
                        .set(10, put_setting<10>)
                        .set(12, put_setting<12>)
                        .set(14, put_setting<14>)
                        .set(16, put_setting<16>)
                        .set(18, put_setting<18>)
                        .set(20, put_setting<20>)
                        .set(22, put_user_agent)
                        .set(24, put_setting<24>)
                        .set(26, put_setting<26>)
                        .set(28, put_setting<28>)
                        .set(30, put_setting<30>)
                        .set(32, put_setting<32>)
                        .set(34, put_setting<34>)
                        .set(36, put_setting<36>)
                        .set(38, put_setting<38>);
  return t;
}

// ---- the web view ----

struct WebView : Fake {};
WebView* the_webview = nullptr;

HRESULT STDMETHODCALLTYPE webview_settings(WebView*, void** out) {
  *out = make_fake<Fake>(settings_table(), "ICoreWebView2Settings", interfaces_of(kSettingsSince));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_source(WebView*, LPWSTR* out) {
  *out = co_string(runtime().source);
  return S_OK;
}
// ---- navigations ----

constexpr GUID kIidNavigationStartingArgs = {
    0x5B495469, 0xE119, 0x438A, {0x9B, 0x18, 0x76, 0x04, 0xF2, 0x5F, 0x2E, 0x49}};
constexpr GUID kIidNavigationCompletedArgs = {
    0x30D68B7D, 0x20D9, 0x4752, {0xA9, 0xCA, 0xEC, 0x84, 0x48, 0xFB, 0xB5, 0xC1}};
constexpr GUID kIidNavigationCompletedArgs2 = {
    0xFDF8B738, 0xEE1E, 0x4DB2, {0xA3, 0x29, 0x8D, 0x7D, 0x7B, 0x74, 0xD7, 0x92}};
constexpr Since kNavigationCompletedSince[] = {{kIidNavigationCompletedArgs, 0},
                                               {kIidNavigationCompletedArgs2, 1245}};
constexpr INT32 kCannotConnect = 12;      // COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT
constexpr INT32 kOperationCanceled = 14;  // COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED

// The program may cancel a navigation from its NavigationStarting handler.
struct NavigationStartingArgs : Fake {
  std::string uri;
  UINT64 id = 0;
  BOOL user = FALSE;  // IsUserInitiated: a click or a key in the page started it
  BOOL cancel = FALSE;
};
HRESULT STDMETHODCALLTYPE starting_uri(NavigationStartingArgs* self, LPWSTR* out) {
  *out = co_string(self->uri);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE starting_user(NavigationStartingArgs* self, BOOL* out) {
  *out = self->user;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE starting_flag(NavigationStartingArgs*, BOOL* out) {
  *out = FALSE;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE starting_get_cancel(NavigationStartingArgs* self, BOOL* out) {
  *out = self->cancel;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE starting_put_cancel(NavigationStartingArgs* self, BOOL cancel) {
  self->cancel = cancel;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE starting_id(NavigationStartingArgs* self, UINT64* id) {
  *id = self->id;
  return S_OK;
}
const VTable& navigation_starting_table() {
  static VTable t = VTable(10)
                        .set(3, starting_uri)
                        .set(4, starting_user)
                        .set(5, starting_flag)
                        .set(7, starting_get_cancel)
                        .set(8, starting_put_cancel)
                        .set(9, starting_id);
  return t;
}

struct NavigationCompletedArgs : Fake {
  BOOL success = TRUE;
  INT32 status = 0;
  UINT64 id = 0;
};
HRESULT STDMETHODCALLTYPE completed_success(NavigationCompletedArgs* self, BOOL* success) {
  *success = self->success;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE completed_status(NavigationCompletedArgs* self, INT32* status) {
  *status = self->status;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE completed_id(NavigationCompletedArgs* self, UINT64* id) {
  *id = self->id;
  return S_OK;
}
// No navigation played here gets an HTTP answer: a success has no server, a failure none.
HRESULT STDMETHODCALLTYPE completed_http_status(NavigationCompletedArgs*, int* status) {
  *status = 0;
  return S_OK;
}
const VTable& navigation_completed_table() {
  static VTable t = VTable(7)
                        .set(3, completed_success)
                        .set(4, completed_status)
                        .set(5, completed_id)
                        .set(6, completed_http_status);
  return t;
}

bool reaches_unreachable(const std::string& uri) {
  for (const std::string& origin : runtime().unreachable)
    if (uri.rfind(origin, 0) == 0 && (uri.size() == origin.size() || uri[origin.size()] == '/'))
      return true;
  return false;
}

// NavigationStarting (or, for an iframe, FrameNavigationStarting) to every handler the program
// registered. True when one cancelled it.
bool tell_navigation_starting(const std::string& uri, UINT64 id, bool user = false,
                              bool frame = false) {
  auto* started = make_fake<NavigationStartingArgs>(navigation_starting_table(),
                                                    "ICoreWebView2NavigationStartingEventArgs",
                                                    {kIidNavigationStartingArgs});
  started->uri = uri;
  started->id = id;
  started->user = user ? TRUE : FALSE;
  Runtime& rt = runtime();
  for (void* handler : std::vector<void*>(frame ? rt.frame_navigation_starting_handlers
                                                : rt.navigation_starting_handlers))
    if (the_webview)
      call_slot(handler, 3, static_cast<void*>(the_webview), static_cast<void*>(started));
  const bool cancelled = started->cancel != FALSE;
  fake_release(started);
  return cancelled;
}

void tell_navigation_completed(UINT64 id, INT32 failure) {
  auto* completed = make_fake<NavigationCompletedArgs>(navigation_completed_table(),
                                                       "ICoreWebView2NavigationCompletedEventArgs",
                                                       interfaces_of(kNavigationCompletedSince));
  completed->success = failure == 0 ? TRUE : FALSE;
  completed->status = failure;
  completed->id = id;
  for (void* handler : std::vector<void*>(runtime().navigation_completed_handlers))
    if (the_webview)
      call_slot(handler, 3, static_cast<void*>(the_webview), static_cast<void*>(completed));
  fake_release(completed);
}

// A navigation of the main frame, as the runtime reports it: started, then (later) completed,
// each to every handler the program registered for it.
void navigate_main_frame(const std::string& uri) {
  Runtime& rt = runtime();
  const UINT64 id = rt.next_navigation++;
  const bool fails = reaches_unreachable(uri);
  post([uri, id, fails] {
    tell_navigation_starting(uri, id);
    if (fails)
      record({"navigation-failed", uri});
    tell_navigation_completed(id, fails ? kCannotConnect : 0);
  });
}

HRESULT STDMETHODCALLTYPE webview_navigate(WebView*, LPCWSTR uri) {
  record({"navigate", narrow(uri)});
  runtime().source = narrow(uri);
  runtime().page_back = !reaches_unreachable(runtime().source);
  start_queue();
  navigate_main_frame(runtime().source);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_navigate_to_string(WebView*, LPCWSTR html) {
  record({"navigate-to-string", narrow(html)});
  Runtime& rt = runtime();
  rt.source = "about:blank";
  ++rt.offline_pages;
  start_queue();
  if (rt.replaces_offline_page.empty()) {
    navigate_main_frame(rt.source);
    return S_OK;
  }
  // The page still shown navigates before the string commits: the string's navigation ends
  // cancelled, as the runtime ends one that a newer navigation replaces, and the page's commits.
  const UINT64 string_id = rt.next_navigation++;
  const UINT64 page_id = rt.next_navigation++;
  const std::string page = std::exchange(rt.replaces_offline_page, std::string());
  post([string_id, page_id, page] {
    tell_navigation_starting("about:blank", string_id);
    tell_navigation_starting(page, page_id);
    tell_navigation_completed(string_id, kOperationCanceled);
    runtime().source = page;
    record({"offline-page-replaced", page});
    tell_navigation_completed(page_id, 0);
  });
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_browser_process_id(WebView*, UINT32* pid) {
  *pid = runtime().browser_pid;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_reload(WebView*) {
  record({"reload"});
  runtime().page_back = true;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_add_script(WebView*, LPCWSTR script, void* handler) {
  Runtime& rt = runtime();
  std::string text = narrow(script);
  record({"script", std::to_string(rt.next_script), text});
  rt.scripts.push_back(text);
  const std::string marker = "const invokeKey = JSON.parse('\"";
  if (size_t at = text.find(marker); at != std::string::npos) {
    size_t end = text.find('"', at + marker.size());
    rt.invoke_key = text.substr(at + marker.size(), end - at - marker.size());
  }
  std::wstring id = L"script-" + std::to_wstring(rt.next_script++);
  if (handler) {
    add_ref(handler);
    post([handler, id] {
      call_slot(handler, 3, S_OK, id.c_str());
      release(handler);
    });
  }
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_execute(WebView*, LPCWSTR script, void* handler) {
  check_thread("ExecuteScript");
  record({"execute-script", narrow(script)});
  if (handler) {
    add_ref(handler);
    post([handler] {
      call_slot(handler, 3, S_OK, L"null");
      release(handler);
    });
  }
  return S_OK;
}
HRESULT keep_handler(void*& slot, void* handler, EventRegistrationToken* token, const char* event) {
  record({"add-handler", event});
  if (handler)
    add_ref(handler);
  if (slot)
    release(slot);
  slot = handler;
  token->value = 1;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_add_message(WebView*, void* h, EventRegistrationToken* t) {
  return keep_handler(runtime().message_handler, h, t, "WebMessageReceived");
}
HRESULT STDMETHODCALLTYPE webview_add_new_window(WebView*, void* h, EventRegistrationToken* t) {
  return keep_handler(runtime().new_window_handler, h, t, "NewWindowRequested");
}
HRESULT STDMETHODCALLTYPE webview_add_resource(WebView*, void* h, EventRegistrationToken* t) {
  return keep_handler(runtime().resource_handler, h, t, "WebResourceRequested");
}
HRESULT STDMETHODCALLTYPE webview_add_close(WebView*, void* h, EventRegistrationToken* t) {
  return keep_handler(runtime().close_handler, h, t, "WindowCloseRequested");
}
HRESULT STDMETHODCALLTYPE webview_add_process_failed(WebView*, void* h, EventRegistrationToken* t) {
  return keep_handler(runtime().process_failed_handler, h, t, "ProcessFailed");
}
// Kept and never raised: no page here shows an element full screen or makes a notification.
HRESULT STDMETHODCALLTYPE webview_add_full_screen(WebView*, void* h, EventRegistrationToken* t) {
  return keep_handler(runtime().full_screen_handler, h, t, "ContainsFullScreenElementChanged");
}
HRESULT STDMETHODCALLTYPE webview_full_screen(WebView*, BOOL* out) {
  *out = FALSE;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_add_notification(WebView*, void* h, EventRegistrationToken* t) {
  return keep_handler(runtime().notification_handler, h, t, "NotificationReceived");
}
HRESULT STDMETHODCALLTYPE webview_memory_target(WebView*, INT32 level) {
  record({"webview", "MemoryUsageTargetLevel", std::to_string(level)});
  return S_OK;
}
// The runtime keeps every handler of these: the program's host and the self-check both listen.
HRESULT add_to_handlers(std::vector<void*>& handlers, void* handler, EventRegistrationToken* token,
                        const char* event) {
  record({"add-handler", event});
  if (handler) {
    add_ref(handler);
    handlers.push_back(handler);
  }
  token->value = static_cast<INT64>(handlers.size());
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_add_navigation_starting(WebView*, void* h,
                                                          EventRegistrationToken* t) {
  return add_to_handlers(runtime().navigation_starting_handlers, h, t, "NavigationStarting");
}
HRESULT STDMETHODCALLTYPE webview_add_frame_navigation_starting(WebView*, void* h,
                                                                EventRegistrationToken* t) {
  return add_to_handlers(runtime().frame_navigation_starting_handlers, h, t,
                         "FrameNavigationStarting");
}
HRESULT STDMETHODCALLTYPE webview_add_launching(WebView*, void* h, EventRegistrationToken* t) {
  return add_to_handlers(runtime().launching_handlers, h, t, "LaunchingExternalUriScheme");
}
HRESULT STDMETHODCALLTYPE webview_add_navigation_completed(WebView*, void* h,
                                                           EventRegistrationToken* t) {
  return add_to_handlers(runtime().navigation_completed_handlers, h, t, "NavigationCompleted");
}
HRESULT STDMETHODCALLTYPE webview_filter(WebView*, LPCWSTR uri, INT32 context) {
  record({"filter", narrow(uri), std::to_string(context), "main-frame-only"});
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_filter_kinds(WebView*, LPCWSTR uri, INT32 context, UINT32 kinds) {
  if (kinds == 0)
    return E_INVALIDARG;
  record({"filter", narrow(uri), std::to_string(context), hex(kinds)});
  return S_OK;
}
const VTable& webview_table() {
  static VTable t = VTable(128)
                        .set(3, webview_settings)
                        .set(4, webview_source)
                        .set(5, webview_navigate)
                        .set(6, webview_navigate_to_string)
                        .set(7, webview_add_navigation_starting)
                        .set(15, webview_add_navigation_completed)
                        .set(17, webview_add_frame_navigation_starting)
                        .set(117, webview_add_launching)
                        .set(25, webview_add_process_failed)
                        .set(37, webview_browser_process_id)
                        .set(31, webview_reload)
                        .set(27, webview_add_script)
                        .set(29, webview_execute)
                        .set(34, webview_add_message)
                        .set(44, webview_add_new_window)
                        .set(55, webview_add_resource)
                        .set(57, webview_filter)
                        .set(59, webview_add_close)
                        .set(52, webview_add_full_screen)
                        .set(54, webview_full_screen)
                        .set(120, webview_memory_target)
                        .set(123, webview_filter_kinds)
                        .set(126, webview_add_notification);
  return t;
}

// ---- the browser process ----
// This DLL under rundll32: a process of its own, as the runtime's browser process is, which the
// program may end. With "page-window" it owns the page's window under the program's host and
// the page's drop target there: the program cannot take that window's drops over (OLE keeps a
// window's target in the window's own process), and the runtime's refusal of external drops,
// passed on through a named event, is what keeps a drop out of the page.

constexpr wchar_t kBrowserWindowClass[] = L"StandIn Browser Window";
HANDLE refusal_event = nullptr;  // set: external drops refused (in both processes)

HMODULE this_module() {
  HMODULE self = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&this_module), &self);
  return self;
}

std::wstring module_path() {
  wchar_t path[MAX_PATH] = L"";
  GetModuleFileNameW(this_module(), path, MAX_PATH);
  return path;
}

void tell_browser_about_drops(BOOL allow) {
  if (refusal_event)
    allow ? ResetEvent(refusal_event) : SetEvent(refusal_event);
}

bool drops_refused() {
  return refusal_event && WaitForSingleObject(refusal_event, 0) == WAIT_OBJECT_0;
}

// Runs the browser process for a controller of `host`; with `owns_page`, waits until its
// window is there and takes it as the page's.
void start_browser_process(HWND host, bool owns_page) {
  Runtime& rt = runtime();
  static int started = 0;
  std::wstring event_name = L"StandInRefuseExternalDrops-" +
                            std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(++started);
  if (refusal_event)
    CloseHandle(refusal_event);
  refusal_event = CreateEventW(nullptr, TRUE, FALSE, event_name.c_str());
  wchar_t system[MAX_PATH] = L"";
  GetSystemDirectoryW(system, MAX_PATH);
  wchar_t host_text[32];
  std::swprintf(host_text, 32, L"%llx",
                static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(host)));
  std::wstring command = L"\"" + std::wstring(system) + L"\\rundll32.exe\" \"" + module_path() +
                         L"\",StandInBrowserProcess " + std::to_wstring(GetCurrentProcessId()) +
                         L" " + host_text + (owns_page ? L" 1 " : L" 0 ") + event_name;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    record({"browser-process-not-started", hex(GetLastError())});
    return;
  }
  CloseHandle(process.hThread);
  rt.browser = process.hProcess;
  rt.browser_pid = process.dwProcessId;
  record({"browser-process", "started"});
  if (!owns_page)
    return;
  // Its window is made in its own time; messages it sends our way are answered meanwhile.
  DWORD deadline = GetTickCount() + 10000;
  HWND page = nullptr;
  while (!(page = FindWindowExW(host, nullptr, kBrowserWindowClass, nullptr)) &&
         GetTickCount() < deadline) {
    if (MsgWaitForMultipleObjects(1, &rt.browser, FALSE, 50, QS_SENDMESSAGE) == WAIT_OBJECT_0)
      break;
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  record({"browser-window", page ? "made" : "missing"});
  if (page)
    rt.page = page;
}

// Ends the browser process on the runtime's own account (its controller closed): no failure.
void end_browser_process() {
  Runtime& rt = runtime();
  if (!rt.browser)
    return;
  HANDLE process = std::exchange(rt.browser, nullptr);
  rt.browser_pid = 0;
  TerminateProcess(process, 0);
  WaitForSingleObject(process, 5000);
  CloseHandle(process);
}

// ---- the controller ----

struct Controller : Fake {
  BOOL external_drop = TRUE;  // the runtime's default
};

// Nothing but Close may be asked of a controller whose host window is gone.
void check_host(const char* call) {
  if (!IsWindow(runtime().parent))
    record({"call-on-destroyed-host", call});
}

HRESULT STDMETHODCALLTYPE controller_visible(Controller*, BOOL visible) {
  check_host("put_IsVisible");
  record({"controller", "IsVisible", std::to_string(visible)});
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_bounds(Controller*, RECT bounds) {
  check_host("put_Bounds");
  record({"controller", "Bounds",
          std::to_string(bounds.right - bounds.left) + "x" +
              std::to_string(bounds.bottom - bounds.top)});
  if (runtime().page)
    MoveWindow(runtime().page, bounds.left, bounds.top, bounds.right - bounds.left,
               bounds.bottom - bounds.top, TRUE);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_close(Controller*) {
  record({"controller", "Close"});
  end_browser_process();
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_move_focus(Controller*, INT32 reason) {
  check_host("MoveFocus");
  record({"controller", "MoveFocus", std::to_string(reason)});
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_allow_external_drop(Controller* self, BOOL allow) {
  check_host("put_AllowExternalDrop");
  record({"controller", "AllowExternalDrop", std::to_string(allow)});
  self->external_drop = allow;
  tell_browser_about_drops(allow);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_external_drop(Controller* self, BOOL* allow) {
  *allow = self->external_drop;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_webview(Controller*, void** out) {
  check_host("get_CoreWebView2");
  ++the_webview->refs;
  *out = the_webview;
  return S_OK;
}
// COREWEBVIEW2_COLOR, by value: alpha, red, green, blue.
struct Colour {
  BYTE a, r, g, b;
};
HRESULT STDMETHODCALLTYPE controller_background(Controller*, Colour colour) {
  record({"setting", "DefaultBackgroundColor",
          std::to_string(colour.a) + "," + std::to_string(colour.r) + "," +
              std::to_string(colour.g) + "," + std::to_string(colour.b)});
  runtime().background = (unsigned{colour.a} << 24) | (unsigned{colour.r} << 16) |
                         (unsigned{colour.g} << 8) | colour.b;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_get_background(Controller*, Colour* colour) {
  unsigned argb = runtime().background;
  *colour = Colour{static_cast<BYTE>(argb >> 24), static_cast<BYTE>(argb >> 16),
                   static_cast<BYTE>(argb >> 8), static_cast<BYTE>(argb)};
  return S_OK;
}
const VTable& controller_table() {
  static VTable t = VTable(38)
                        .set(26, controller_get_background)
                        .set(27, controller_background)
                        .set(4, controller_visible)
                        .set(6, controller_bounds)
                        .set(12, controller_move_focus)
                        .set(24, controller_close)
                        .set(25, controller_webview)
                        .set(36, controller_external_drop)
                        .set(37, controller_allow_external_drop);
  return t;
}

// The page's own drop target, as the runtime registers one: any call means a drop reached the page.
struct PageDropTarget : Fake {};
// A drag from another program the runtime refuses (put_AllowExternalDrop(FALSE)) never gets
// that far; the browser process learns of the refusal through its event.
bool refused(const char* step, DWORD* effect) {
  if (!drops_refused())
    return false;
  record({"external-drag-refused", step});
  *effect = DROPEFFECT_NONE;
  return true;
}
HRESULT STDMETHODCALLTYPE page_drag_enter(Fake*, IDataObject*, DWORD, POINTL, DWORD* effect) {
  if (refused("enter", effect))
    return S_OK;
  record({"page-saw-drag", "enter"});
  *effect = DROPEFFECT_COPY;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE page_drag_over(Fake*, DWORD, POINTL, DWORD* effect) {
  *effect = drops_refused() ? DROPEFFECT_NONE : DROPEFFECT_COPY;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE page_drag_leave(Fake*) {
  return S_OK;
}
HRESULT STDMETHODCALLTYPE page_drop(Fake*, IDataObject*, DWORD, POINTL, DWORD* effect) {
  if (refused("drop", effect))
    return S_OK;
  record({"page-saw-drag", "drop"});
  *effect = DROPEFFECT_COPY;
  return S_OK;
}
const VTable& page_drop_table() {
  static VTable t = VTable(7)
                        .set(3, page_drag_enter)
                        .set(4, page_drag_over)
                        .set(5, page_drag_leave)
                        .set(6, page_drop);
  return t;
}

// ---- a popup's web view ----
// Made when the program answers a deferred new-window request with a web view of its own: a
// controller and web view apart from the main ones, recording what the program asks of them.

struct PopupWebView : Fake {};
HRESULT STDMETHODCALLTYPE popup_setting(Fake*, BOOL value) {
  record({"popup-setting", std::to_string(value)});
  return S_OK;
}
HRESULT STDMETHODCALLTYPE popup_settings(PopupWebView*, void** out) {
  static VTable t = VTable(20).set(10, popup_setting).set(12, popup_setting);
  *out = make_fake<Fake>(t, "ICoreWebView2Settings (popup)", interfaces_of(kSettingsSince));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE popup_add_handler(Fake*, void* h, EventRegistrationToken* t,
                                            const char* event) {
  record({"popup-add-handler", event});
  t->value = 1;
  (void)h;
  return S_OK;
}
template <int Slot>
HRESULT STDMETHODCALLTYPE popup_add(PopupWebView* self, void* h, EventRegistrationToken* t) {
  if (Slot == 59) {  // WindowCloseRequested: the scenario's "popup-close" calls it
    Runtime& rt = runtime();
    if (h)
      add_ref(h);
    if (rt.popup_close_handler)
      release(rt.popup_close_handler);
    rt.popup_close_handler = h;
  }
  return popup_add_handler(self, h, t,
                           Slot == 7     ? "NavigationStarting"
                           : Slot == 17  ? "FrameNavigationStarting"
                           : Slot == 44  ? "NewWindowRequested"
                           : Slot == 117 ? "LaunchingExternalUriScheme"
                                         : "WindowCloseRequested");
}
const VTable& popup_webview_table() {
  static VTable t = VTable(119)
                        .set(3, popup_settings)
                        .set(7, popup_add<7>)
                        .set(17, popup_add<17>)
                        .set(44, popup_add<44>)
                        .set(59, popup_add<59>)
                        .set(117, popup_add<117>);
  return t;
}

struct PopupController : Fake {
  PopupWebView* webview = nullptr;
};
HRESULT STDMETHODCALLTYPE popup_bounds(PopupController*, RECT bounds) {
  record({"popup-controller", "Bounds",
          std::to_string(bounds.right - bounds.left) + "x" +
              std::to_string(bounds.bottom - bounds.top)});
  return S_OK;
}
HRESULT STDMETHODCALLTYPE popup_focus(PopupController*, INT32) {
  return S_OK;
}
HRESULT STDMETHODCALLTYPE popup_close(PopupController*) {
  record({"popup-controller", "Close"});
  return S_OK;
}
HRESULT STDMETHODCALLTYPE popup_webview(PopupController* self, void** out) {
  ++self->webview->refs;
  *out = self->webview;
  return S_OK;
}
const VTable& popup_controller_table() {
  static VTable t = VTable(26)
                        .set(6, popup_bounds)
                        .set(12, popup_focus)
                        .set(24, popup_close)
                        .set(25, popup_webview);
  return t;
}

std::string rect_text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

void create_popup_controller(HWND parent, void* handler) {
  Runtime& rt = runtime();
  rt.popup_expected = false;
  rt.popup_window = parent;
  // Where the program put the popup's window, and the work area of its monitor.
  RECT placed{};
  GetWindowRect(parent, &placed);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(parent, MONITOR_DEFAULTTONEAREST), &monitor);
  record({"popup-window", rect_text(placed), rect_text(monitor.rcWork)});
  auto* controller = make_fake<PopupController>(
      popup_controller_table(), "ICoreWebView2Controller (popup)", interfaces_of(kControllerSince));
  controller->webview = make_fake<PopupWebView>(popup_webview_table(), "ICoreWebView2 (popup)",
                                                {kIidWebView, kIidWebView18});
  controller->destroy = [](Fake* f) {
    auto* c = static_cast<PopupController*>(f);
    fake_release(c->webview);
    delete c;
  };
  add_ref(handler);
  post([handler, controller] {
    call_slot(handler, 3, S_OK, static_cast<void*>(controller));
    fake_release(controller);
    release(handler);
  });
}

// ---- the environment ----

struct Environment : Fake {};

LRESULT CALLBACK page_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return DefWindowProcW(hwnd, msg, wp, lp);
}

HRESULT STDMETHODCALLTYPE environment_create_controller(Environment*, HWND parent, void* handler) {
  Runtime& rt = runtime();
  wchar_t cls[128] = L"";
  GetClassNameW(parent, cls, 128);
  if (!IsWindow(parent))
    record({"call-on-destroyed-host", "CreateCoreWebView2Controller"});
  record({"create-controller", narrow(cls),
          GetAncestor(parent, GA_ROOT) != parent ? "child" : "top-level"});
  if (rt.popup_expected) {
    create_popup_controller(parent, handler);
    return S_OK;
  }
  record(
      {"controller-parent", hex(static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(parent)))});
  rt.parent = parent;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = page_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"StandIn WebView Page";
  RegisterClassExW(&wc);
  if (rt.browser_process_wanted)
    start_browser_process(parent, rt.browser_owns_page);
  if (!rt.browser_owns_page) {
    RECT rect{};
    GetClientRect(parent, &rect);
    rt.page =
        CreateWindowExW(0, L"StandIn WebView Page", L"", WS_CHILD | WS_VISIBLE, 0, 0, rect.right,
                        rect.bottom, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    auto* target = make_fake<PageDropTarget>(page_drop_table(), "PageDropTarget", {kIidDropTarget});
    HRESULT hr = RegisterDragDrop(rt.page, reinterpret_cast<IDropTarget*>(target));
    if (FAILED(hr))
      record({"page-drop-target-failed", hex(static_cast<unsigned long>(hr))});
  }
  auto* controller = make_fake<Controller>(controller_table(), "ICoreWebView2Controller",
                                           interfaces_of(kControllerSince));
  add_ref(handler);
  auto complete = [handler, controller] {
    call_slot(handler, 3, S_OK, static_cast<void*>(controller));
    fake_release(controller);
    release(handler);
  };
  if (rt.hold_controller) {
    rt.hold_controller = false;
    rt.held_completion = complete;
    rt.held_release = [handler, controller] {
      fake_release(controller);
      release(handler);
    };
    record({"holding", "controller"});
    start_queue();
  } else {
    post(complete);
  }
  return S_OK;
}
HRESULT STDMETHODCALLTYPE environment_create_response(Environment*, IStream* content, int status,
                                                      LPCWSTR reason, LPCWSTR headers, void** out) {
  check_thread("CreateWebResourceResponse");
  auto* response =
      make_fake<Response>(response_table(), "ICoreWebView2WebResourceResponse", {kIidResponse});
  response->status = status;
  response->reason = narrow(reason);
  response->headers = narrow(headers);
  if (content) {
    response->has_body = true;
    char chunk[4096];
    ULONG got = 0;
    while (SUCCEEDED(content->Read(chunk, sizeof chunk, &got)) && got > 0)
      response->body.append(chunk, got);
  }
  *out = response;
  return S_OK;
}
const VTable& environment_table() {
  static VTable t =
      VTable(8).set(3, environment_create_controller).set(4, environment_create_response);
  return t;
}

// ---- the system's network notifications ----
// Wine's iphlpapi reports no change of the network. The stand-in plays the system: the first
// instructions of the notification functions are overwritten with a jump to ours, so the program
// reaches them however it looked them up, and "network-back" calls what it registered from a
// thread of its own, as the system calls from one of its pool.

using InterfaceCallback = void(WINAPI*)(void* context, void* row, INT32 type);
struct ConnectivityHint {
  INT32 level, cost;
  BOOLEAN approaching_data_limit, over_data_limit, roaming;
};
using HintCallback = void(WINAPI*)(void* context, ConnectivityHint hint);
constexpr INT32 kInternetAccess = 3;
constexpr INT32 kParameterChanged = 0;  // MibParameterNotification

struct NetworkWatch {
  InterfaceCallback on_interface = nullptr;
  HintCallback on_hint = nullptr;
  void* context = nullptr;
};
NetworkWatch network_watch;
const HANDLE kWatchHandle = reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(0x57A7C4));

DWORD WINAPI watch_interfaces(USHORT, InterfaceCallback callback, void* context, BOOLEAN,
                              HANDLE* handle) {
  record({"network-watch", "NotifyIpInterfaceChange"});
  network_watch = {callback, nullptr, context};
  *handle = kWatchHandle;
  return NO_ERROR;
}
DWORD WINAPI watch_hints(HintCallback callback, void* context, BOOLEAN, HANDLE* handle) {
  record({"network-watch", "NotifyNetworkConnectivityHintChange"});
  network_watch = {nullptr, callback, context};
  *handle = kWatchHandle;
  return NO_ERROR;
}
DWORD WINAPI cancel_watch(HANDLE handle) {
  if (handle == kWatchHandle) {
    record({"network-watch", "cancelled"});
    network_watch = {};
  }
  return NO_ERROR;
}

// movabs rax, <replacement>; jmp rax
bool jump_to(void* function, void* replacement) {
  if (function == nullptr)
    return false;
  unsigned char code[12] = {0x48, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xE0};
  std::memcpy(code + 2, &replacement, sizeof replacement);
  DWORD old = 0;
  if (!VirtualProtect(function, sizeof code, PAGE_EXECUTE_READWRITE, &old))
    return false;
  std::memcpy(function, code, sizeof code);
  VirtualProtect(function, sizeof code, old, &old);
  FlushInstructionCache(GetCurrentProcess(), function, sizeof code);
  return true;
}

void take_over_network_notifications() {
  static bool done = false;
  if (std::exchange(done, true))
    return;
  HMODULE iphlpapi = LoadLibraryW(L"iphlpapi.dll");
  if (iphlpapi == nullptr)
    return;
  auto function = [&](const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(iphlpapi, name));
  };
  jump_to(function("NotifyIpInterfaceChange"), reinterpret_cast<void*>(&watch_interfaces));
  jump_to(function("NotifyNetworkConnectivityHintChange"), reinterpret_cast<void*>(&watch_hints));
  jump_to(function("CancelMibChangeNotify2"), reinterpret_cast<void*>(&cancel_watch));
}

DWORD WINAPI report_network_back(void*) {
  NetworkWatch watch = network_watch;
  if (watch.on_interface)
    watch.on_interface(watch.context, nullptr, kParameterChanged);
  else if (watch.on_hint)
    watch.on_hint(watch.context, ConnectivityHint{kInternetAccess, 0, FALSE, FALSE, FALSE});
  return 0;
}

// ---- replaying the scenario ----

std::string substitute(std::string text) {
  Runtime& rt = runtime();
  std::string wrong = rt.invoke_key;
  if (!wrong.empty())
    wrong.back() = wrong.back() == 'a' ? 'b' : 'a';
  for (auto [from, to] : {std::pair<std::string, std::string>{"{invoke_key}", rt.invoke_key},
                          {"{wrong_invoke_key}", wrong}}) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  }
  return text;
}

// A data object carrying one file path, for a real OLE drag.
struct DropSource : Fake {
  int polls = 0;
};
HRESULT STDMETHODCALLTYPE source_query_continue(DropSource* self, BOOL escape, DWORD) {
  if (escape)
    return DRAGDROP_S_CANCEL;
  return ++self->polls > 6 ? DRAGDROP_S_DROP : S_OK;
}
HRESULT STDMETHODCALLTYPE source_feedback(DropSource*, DWORD) {
  return DRAGDROP_S_USEDEFAULTCURSORS;
}
constexpr GUID kIidDropSource = {0x00000121, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The file list as the shell puts it on a drag: DROPFILES, then double-null-ended wide paths.
HGLOBAL file_list(const std::string& path) {
  std::wstring wide = widen(path);
  size_t bytes = sizeof(DROPFILES) + (wide.size() + 2) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GHND, bytes);
  auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
  files->pFiles = sizeof(DROPFILES);
  files->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(files) + sizeof(DROPFILES), wide.c_str(),
              wide.size() * sizeof(wchar_t));
  GlobalUnlock(memory);
  return memory;
}

struct DataObject : Fake {
  std::string path;
};
HRESULT STDMETHODCALLTYPE data_get(DataObject* self, FORMATETC* format, STGMEDIUM* medium) {
  if (format->cfFormat != CF_HDROP || !(format->tymed & TYMED_HGLOBAL))
    return DV_E_FORMATETC;
  medium->tymed = TYMED_HGLOBAL;
  medium->hGlobal = file_list(self->path);
  medium->pUnkForRelease = nullptr;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE data_query(DataObject*, FORMATETC* format) {
  return format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
}
constexpr GUID kIidDataObject = {0x0000010E, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

void perform_drop(const std::string& path) {
  Runtime& rt = runtime();
  RECT rect{};
  GetWindowRect(rt.page, &rect);
  SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  static VTable data_table = VTable(12).set(3, data_get).set(5, data_query);
  auto* data = make_fake<DataObject>(data_table, "DataObject", {kIidDataObject});
  data->path = path;
  static VTable source_table = VTable(5).set(3, source_query_continue).set(4, source_feedback);
  auto* source = make_fake<DropSource>(source_table, "DropSource", {kIidDropSource});
  DWORD effect = 0;
  HRESULT hr =
      DoDragDrop(reinterpret_cast<IDataObject*>(data), reinterpret_cast<IDropSource*>(source),
                 DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
  record({"drag-finished", hr == DRAGDROP_S_DROP ? "dropped" : hex(static_cast<unsigned long>(hr)),
          "effect=" + std::to_string(effect)});
  fake_release(source);
  fake_release(data);
}

// ---- what a page would report to the self-check ----

// Posts a text as the page's window.chrome.webview.postMessage would.
void post_page_message(const std::string& text) {
  Runtime& rt = runtime();
  auto* args = make_fake<MessageArgs>(
      message_args_table(), "ICoreWebView2WebMessageReceivedEventArgs", {kIidMessageArgs});
  args->text = text;
  record({"message", text});
  if (rt.message_handler)
    call_slot(rt.message_handler, 3, static_cast<void*>(the_webview), static_cast<void*>(args));
  fake_release(args);
}

// The order the injected scripts' markers would run in: each script's pushed name, in the order
// the scripts were added; "last:" carries the type of the internals' invoke by then.
std::string script_order() {
  std::string order;
  bool internals = false;
  const std::string push = ".push(\"";
  for (const std::string& script : runtime().scripts) {
    size_t at = script.find(push);
    if (at == std::string::npos || script.find("__selfCheckOrder") == std::string::npos) {
      internals = internals || script.find("__ORVANE_INTERNALS__") != std::string::npos;
      continue;
    }
    size_t start = at + push.size();
    std::string name = script.substr(start, script.find('"', start) - start);
    if (!order.empty())
      order += ",";
    order += name + (name == "last:" ? (internals ? "function" : "undefined") : "");
  }
  return order;
}

struct Features : Fake {
  BOOL given = TRUE;  // the page gave window features: position, size, no bars
  UINT32 left = 0, top = 0, width = 0, height = 0;
};
HRESULT STDMETHODCALLTYPE features_given(Features* self, BOOL* value) {
  *value = self->given;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE features_bar_shown(Features* self, BOOL* value) {
  *value = !self->given;
  return S_OK;
}
template <UINT32 Features::*Member>
HRESULT STDMETHODCALLTYPE features_value(Features* self, UINT32* value) {
  *value = self->*Member;
  return S_OK;
}
const VTable& features_table() {
  static VTable t = VTable(13)
                        .set(3, features_given)
                        .set(4, features_given)
                        .set(5, features_value<&Features::left>)
                        .set(6, features_value<&Features::top>)
                        .set(7, features_value<&Features::height>)
                        .set(8, features_value<&Features::width>)
                        .set(9, features_bar_shown)
                        .set(10, features_bar_shown)
                        .set(11, features_bar_shown)
                        .set(12, features_bar_shown);
  return t;
}

struct NewWindowArgs : Fake {
  std::string uri;
  Features* features = nullptr;
  BOOL handled = FALSE;
  BOOL user = TRUE;         // IsUserInitiated
  bool new_window = false;  // the program gave a web view of its own
  bool deferred = false;
  std::function<void()> decide;  // what the runtime does once the program has answered
};
struct NewWindowDeferral : Fake {
  NewWindowArgs* args = nullptr;  // held
  bool completed = false;
};
HRESULT STDMETHODCALLTYPE new_window_deferral_complete(NewWindowDeferral* self) {
  if (self->completed) {
    record({"deferral-completed-twice", self->args->uri});
    return E_UNEXPECTED;
  }
  self->completed = true;
  if (self->args->decide)
    self->args->decide();
  return S_OK;
}
HRESULT STDMETHODCALLTYPE new_window_get_deferral(NewWindowArgs* self, void** out) {
  static VTable t = VTable(4).set(3, new_window_deferral_complete);
  auto* deferral = make_fake<NewWindowDeferral>(t, "ICoreWebView2Deferral", {kIidDeferral});
  deferral->args = self;
  ++self->refs;
  deferral->destroy = [](Fake* f) {
    auto* d = static_cast<NewWindowDeferral*>(f);
    fake_release(d->args);
    delete d;
  };
  self->deferred = true;
  runtime().popup_expected = true;
  *out = deferral;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE new_window_put_window(NewWindowArgs* self, void* webview) {
  // Only a web view made for the popup's window is taken.
  self->new_window = webview != nullptr && webview != the_webview;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE new_window_uri(NewWindowArgs* self, LPWSTR* out) {
  *out = co_string(self->uri);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE new_window_put_handled(NewWindowArgs* self, BOOL handled) {
  self->handled = handled;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE new_window_features(NewWindowArgs* self, void** out) {
  ++self->features->refs;
  *out = self->features;
  return S_OK;
}
const VTable& new_window_table() {
  static VTable t = VTable(11)
                        .set(3, new_window_uri)
                        .set(4, new_window_put_window)
                        .set(6, new_window_put_handled)
                        .set(8, member_get<&NewWindowArgs::user>)
                        .set(9, new_window_get_deferral)
                        .set(10, new_window_features);
  return t;
}

// window.open(uri, "_blank", "left=…,top=…,width=…,height=…"): the runtime asks the program.
// When the program handled the request the runtime opens no window, yet the page's call returns
// a proxy to a stand-in window object, not null; otherwise the runtime opens a window of its
// own. With "swapped" the height arrives in the width's slot and the width in the height's, and
// with "opens-anyway" the window opens though the program handled the request: runtimes whose
// slots we mistook. The variant field may name several, separated by commas; "no-gesture" makes
// it a request no click or key started (a script on a timer).
void page_opens_window(const std::vector<std::string>& f) {
  Runtime& rt = runtime();
  auto* features =
      make_fake<Features>(features_table(), "ICoreWebView2WindowFeatures", {kIidFeatures});
  features->left = static_cast<UINT32>(std::stoul(f.at(2)));
  features->top = static_cast<UINT32>(std::stoul(f.at(3)));
  features->width = static_cast<UINT32>(std::stoul(f.at(4)));
  features->height = static_cast<UINT32>(std::stoul(f.at(5)));
  const std::vector<std::string> flags = split(f.size() > 6 ? f[6] : "", ',');
  const auto has = [&](const char* flag) {
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
  };
  const std::string variant = has("opens-anyway") ? "opens-anyway" : "";
  if (has("swapped"))
    std::swap(features->width, features->height);
  // A link with target="_blank", or window.open without features.
  features->given = !has("no-features");
  auto* args = make_fake<NewWindowArgs>(
      new_window_table(), "ICoreWebView2NewWindowRequestedEventArgs", {kIidNewWindowArgs});
  args->uri = f.at(1);
  args->user = has("no-gesture") ? FALSE : TRUE;
  args->features = features;
  args->decide = [args, features, variant] {
    record({"new-window", args->uri, args->handled ? "handled" : "not-handled",
            args->deferred ? "deferred" : "", args->new_window ? "into-web-view" : ""});
    if (!args->handled || variant == "opens-anyway")
      CreateWindowExW(0, L"StandIn WebView Page", L"popup", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                      static_cast<int>(features->left), static_cast<int>(features->top),
                      static_cast<int>(features->width), static_cast<int>(features->height),
                      nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    post_page_message("window.open returned\na window proxy");
  };
  if (rt.new_window_handler)
    call_slot(rt.new_window_handler, 3, static_cast<void*>(the_webview), static_cast<void*>(args));
  if (!args->deferred)
    args->decide();
  fake_release(args);
  fake_release(features);
}

// A navigation of the page (a link, a script's location change) as NavigationStarting tells
// it: the program may cancel it, and the runtime then completes it as cancelled. One that goes
// on is only recorded; the page stays as it is. An iframe's goes to FrameNavigationStarting,
// and nothing completes in the main frame.
void page_navigates(const std::string& uri, bool user, bool frame) {
  const UINT64 id = runtime().next_navigation++;
  const bool cancelled = tell_navigation_starting(uri, id, user, frame);
  record({frame ? "frame-navigation-starting" : "navigation-starting", uri,
          cancelled ? "cancelled" : "goes-on"});
  if (cancelled && !frame)
    tell_navigation_completed(id, kOperationCanceled);
}

// ---- launches of other schemes (ICoreWebView2_18) ----

constexpr GUID kIidLaunchingArgs = {
    0x07D1A6C3, 0x7175, 0x4BA1, {0x93, 0x06, 0xE5, 0x93, 0xCA, 0x07, 0xE4, 0x6C}};

struct LaunchingArgs : Fake {
  std::string uri, origin;
  BOOL user = FALSE, cancel = FALSE;
};
const VTable& launching_table() {
  static VTable t = VTable(9)
                        .set(3, text_get<&LaunchingArgs::uri>)
                        .set(4, text_get<&LaunchingArgs::origin>)
                        .set(5, member_get<&LaunchingArgs::user>)
                        .set(6, member_get<&LaunchingArgs::cancel>)
                        .set(7, member_put<&LaunchingArgs::cancel>);
  return t;
}

// The runtime is about to hand a scheme registered with the system to it: the program may
// cancel. Otherwise the runtime asks the user, whose yes is taken here, and the system's
// handler gets the address exactly as the page wrote it.
void page_launches_scheme(const std::string& uri, bool user) {
  auto* args = make_fake<LaunchingArgs>(
      launching_table(), "ICoreWebView2LaunchingExternalUriSchemeEventArgs", {kIidLaunchingArgs});
  args->uri = uri;
  args->origin = "https://quorin.site";
  args->user = user ? TRUE : FALSE;
  for (void* handler : std::vector<void*>(runtime().launching_handlers))
    if (the_webview)
      call_slot(handler, 3, static_cast<void*>(the_webview), static_cast<void*>(args));
  const bool cancelled = args->cancel != FALSE;
  fake_release(args);
  record({"launching-external-uri-scheme", uri, cancelled ? "cancelled" : "launched"});
  if (!cancelled)
    ShellExecuteW(nullptr, L"open", widen(uri).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// The page reads a response's status and two of its headers, as fetch() would show them.
void page_reads_headers(int request_id) {
  std::string status = "<no response>", type = "null", mark = "null";
  for (const auto& [id, answer] : runtime().answers) {
    if (id != request_id)
      continue;
    std::vector<std::string> lines = split(answer, '\n');
    status = lines[0];
    for (size_t i = 1; i < lines.size(); ++i) {
      std::string line = lines[i];
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      size_t colon = line.find(": ");
      if (colon == std::string::npos)
        continue;
      std::string name = line.substr(0, colon);
      if (name == "Content-Type")
        type = line.substr(colon + 2);
      else if (name == "X-Self-Check")
        mark = line.substr(colon + 2);
    }
  }
  post_page_message("header block\n" + status + " " + type + " " + mark);
}

// The program's top-level window on this thread: the host's, or the first visible one.
HWND program_window() {
  Runtime& rt = runtime();
  if (IsWindow(rt.parent))
    return GetAncestor(rt.parent, GA_ROOT);
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM out) -> BOOL {
        if (!IsWindowVisible(window))
          return TRUE;
        *reinterpret_cast<HWND*>(out) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Whether another drop target than `target` now sits on `window` (OLE keeps it as a property).
bool taken_over(HWND window, void* target) {
  HANDLE current = GetPropW(window, L"OleDropTargetInterface");
  return current != nullptr && current != target;
}

struct ProcessFailedArgs : Fake {
  INT32 kind = 0;
  INT32 reason = 0;
  int exit_code = 0;
  std::string description;
};
HRESULT STDMETHODCALLTYPE process_failed_description(ProcessFailedArgs* self, LPWSTR* out) {
  *out = co_string(self->description);
  return S_OK;
}
// Slot 7 (the frames of a failed subframe renderer) is never asked for.
const VTable& process_failed_args_table() {
  static VTable t = VTable(8)
                        .set(3, member_get<&ProcessFailedArgs::kind>)
                        .set(4, member_get<&ProcessFailedArgs::reason>)
                        .set(5, member_get<&ProcessFailedArgs::exit_code>)
                        .set(6, process_failed_description);
  return t;
}

// A process of the engine ended: the program hears of it as the runtime tells it. With a reason,
// as runtimes since 1.0.818 tell it (ICoreWebView2ProcessFailedEventArgs2); without, as older
// ones do.
struct ProcessFailureDetails {
  INT32 reason = 0;
  int exit_code = 0;
  std::string description;
};
void process_failed(int kind, const ProcessFailureDetails* details = nullptr) {
  Runtime& rt = runtime();
  std::vector<GUID> iids = {kIidProcessFailedArgs};
  if (details)
    iids.push_back(kIidProcessFailedArgs2);
  auto* args = make_fake<ProcessFailedArgs>(process_failed_args_table(),
                                            "ICoreWebView2ProcessFailedEventArgs", iids);
  args->kind = kind;
  if (details) {
    args->reason = details->reason;
    args->exit_code = details->exit_code;
    args->description = details->description;
  }
  record({"process-failed", std::to_string(kind)});
  rt.page_back = false;
  if (rt.process_failed_handler)
    call_slot(rt.process_failed_handler, 3, static_cast<void*>(the_webview),
              static_cast<void*>(args));
  fake_release(args);
}

// ---- updates of the runtime ----

// Registers `folder` as the runtime of `key` ("HKCU\…" or "HKLM\…", 32-bit view), as the
// runtime's installer does; an empty `folder` unregisters it.
LSTATUS register_runtime(const std::string& key, const std::wstring& folder) {
  HKEY hive = key.rfind("HKLM\\", 0) == 0 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  const std::wstring subkey = widen(key.substr(key.find('\\') + 1));
  HKEY opened = nullptr;
  LSTATUS status = RegCreateKeyExW(hive, subkey.c_str(), 0, nullptr, 0,
                                   KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &opened, nullptr);
  if (status != ERROR_SUCCESS)
    return status;
  status = folder.empty()
               ? RegDeleteValueW(opened, L"EBWebView")
               : RegSetValueExW(opened, L"EBWebView", 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(folder.c_str()),
                                static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(opened);
  return status;
}

// Lays out version `version` beside this one, as a copy of this DLL, and registers it.
void install_version(const std::string& version, const std::string& key) {
  const std::wstring here = widen(runtime_folder());
  std::wstring folder = here.substr(0, here.find_last_of(L'\\')) + L"\\" + widen(version);
  std::wstring dll_folder = folder + L"\\EBWebView\\x64";
  SHCreateDirectoryExW(nullptr, dll_folder.c_str(), nullptr);
  const Runtime& rt = runtime();
  const std::wstring source = rt.moved_file.empty() ? module_path() : rt.moved_file;
  BOOL copied =
      CopyFileW(source.c_str(), (dll_folder + L"\\EmbeddedBrowserWebView.dll").c_str(), FALSE);
  LSTATUS status = register_runtime(key, folder);
  record({"installed", narrow(folder.c_str()), copied ? "copied" : hex(GetLastError()),
          status == ERROR_SUCCESS ? "registered" : hex(static_cast<unsigned long>(status))});
}

// This version goes, as an update or an uninstallation takes it once its browser process is
// done: its folder is removed and its browser process fails. A loaded DLL cannot be deleted, so
// the folder is moved out of the runtime's tree whole; no search can tell the difference. This
// version then answers as an uninstalled runtime.
void remove_this_version() {
  Runtime& rt = runtime();
  const std::wstring folder = widen(runtime_folder());
  wchar_t temp[MAX_PATH] = L"";
  GetTempPathW(MAX_PATH, temp);
  std::wstring removed = std::wstring(temp) + L"standin-removed-" +
                         std::to_wstring(GetCurrentProcessId()) + L"-" +
                         std::to_wstring(GetTickCount());
  BOOL moved = MoveFileExW(folder.c_str(), removed.c_str(), 0);
  record({"runtime-removed", narrow(folder.c_str()), moved ? "yes" : hex(GetLastError())});
  rt.uninstalled = true;
  if (moved)
    rt.moved_file = removed + module_path().substr(folder.size());
  end_browser_process();
  process_failed(0);
}

// The rest of the scenario is played by the next version this process loads, a second instance
// of this code with its own state.
void hand_over_scenario() {
  Runtime& rt = runtime();
  SetEnvironmentVariableA("ZORVIK_STANDIN_RESUME", std::to_string(rt.actions_taken).c_str());
  rt.actions.clear();
}

void start_queue() {
  Runtime& rt = runtime();
  if (rt.queue_started)
    return;
  rt.queue_started = true;
  post(run_next_action);
}

void wait_then_continue(DWORD milliseconds) {
  Runtime& rt = runtime();
  rt.waiting = true;
  rt.wait_until = GetTickCount() + milliseconds;
}

void run_next_action() {
  Runtime& rt = runtime();
  if (rt.actions.empty()) {
    record({"scenario-done"});
    return;
  }
  Action action = std::move(rt.actions.front());
  rt.actions.pop_front();
  ++rt.actions_taken;
  const std::vector<std::string>& f = action.fields;
  const std::string& kind = f[0];
  if (kind == "request" || kind == "unreadable-request" || kind == "withheld-request") {
    auto* request =
        make_fake<Request>(request_table(), "ICoreWebView2WebResourceRequest", {kIidRequest});
    request->unreadable = kind == "unreadable-request";
    request->withheld = kind == "withheld-request";  // the body never reaches the program
    request->method = f.size() > 1 ? f[1] : "GET";
    request->url = f.size() > 2 ? substitute(f[2]) : "";
    if (f.size() > 3 && !f[3].empty())
      for (const std::string& line : split(substitute(f[3]), '\n')) {
        size_t colon = line.find(": ");
        if (colon != std::string::npos)
          request->headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
      }
    if (f.size() > 4)
      request->body = substitute(f[4]);
    DWORD timeout = f.size() > 5 ? static_cast<DWORD>(std::stoul(f[5])) : 5000;
    auto* args =
        make_fake<Args>(args_table(), "ICoreWebView2WebResourceRequestedEventArgs", {kIidArgs});
    args->id = rt.next_request++;
    args->request = request;
    if (request->withheld)
      record({"request", std::to_string(args->id), request->method, request->url, "withheld"});
    else
      record({"request", std::to_string(args->id), request->method, request->url});
    rt.waiting_request = args->id;
    rt.request_answered = false;
    if (rt.resource_handler)
      call_slot(rt.resource_handler, 3, static_cast<void*>(the_webview), static_cast<void*>(args));
    if (!args->deferred && !args->completed) {
      record({"passed-through", std::to_string(args->id)});
      rt.request_answered = true;
    }
    fake_release(args);
    wait_then_continue(timeout);
  } else if (kind == "script-order") {
    post_page_message("script order\n" + script_order());
    post(run_next_action);
  } else if (kind == "new-window") {
    page_opens_window(f);
    wait_then_continue(f.size() > 7 ? static_cast<DWORD>(std::stoul(f[7])) : 0);
  } else if (kind == "navigation-starting" || kind == "frame-navigation-starting") {
    page_navigates(f.at(1), f.size() > 2 && f[2] == "user", kind != "navigation-starting");
    wait_then_continue(300);  // the system's handler is started meanwhile
  } else if (kind == "launch-external") {
    page_launches_scheme(f.at(1), f.size() > 2 && f[2] == "user");
    wait_then_continue(300);
  } else if (kind == "popup-close") {
    // The popup's page calls window.close().
    HWND popup = rt.popup_window;
    if (rt.popup_close_handler)
      call_slot(rt.popup_close_handler, 3, static_cast<void*>(nullptr),
                static_cast<void*>(nullptr));
    record({"after-popup-close", IsWindow(popup) ? "open" : "gone"});
    wait_then_continue(100);
  } else if (kind == "report-headers") {
    page_reads_headers(std::stoi(f.at(1)));
    post(run_next_action);
  } else if (kind == "message" || kind == "message-not-string" ||
             kind == "message-lone-surrogate") {
    // A page's postMessage: a text, a value that is not a string, or a text with a lone
    // surrogate at its end.
    auto* args = make_fake<MessageArgs>(
        message_args_table(), "ICoreWebView2WebMessageReceivedEventArgs", {kIidMessageArgs});
    args->text = f.size() > 1 ? substitute(f[1]) : "";
    args->is_string = kind != "message-not-string";
    args->lone_surrogate = kind == "message-lone-surrogate";
    record({"message", args->text});
    if (rt.message_handler)
      call_slot(rt.message_handler, 3, static_cast<void*>(the_webview), static_cast<void*>(args));
    fake_release(args);
    rt.waiting_request = -1;
    wait_then_continue(f.size() > 2 ? static_cast<DWORD>(std::stoul(f[2])) : 500);
  } else if (kind == "close") {
    record({"page-calls-window-close"});
    HWND top = GetAncestor(rt.parent, GA_ROOT);
    rt.top = top;
    if (rt.close_handler)
      call_slot(rt.close_handler, 3, static_cast<void*>(the_webview), static_cast<void*>(nullptr));
    record({"after-close", std::string("host=") + (IsWindow(rt.parent) ? "alive" : "gone"),
            std::string("window=") + (IsWindow(top) && IsWindowVisible(top) ? "open" : "gone")});
    rt.waiting_request = -1;
    wait_then_continue(200);
  } else if (kind == "drop") {
    perform_drop(f.size() > 1 ? f[1] : "C:\\dropped.txt");
    rt.waiting_request = -1;
    wait_then_continue(100);
  } else if (kind == "close-window") {
    // The user clicks the close box; the scenario goes on at once.
    HWND top = program_window();
    rt.top = top;
    record({"closing-window"});
    PostMessageW(top, WM_CLOSE, 0, 0);
    post(run_next_action);
  } else if (kind == "complete" || kind == "release-unanswered") {
    record({kind == "complete" ? "completing" : "releasing-unanswered"});
    auto task = kind == "complete" ? std::move(rt.held_completion) : std::move(rt.held_release);
    rt.held_completion = nullptr;
    rt.held_release = nullptr;
    if (task)
      post(task);
    post(run_next_action);
  } else if (kind == "refocus") {
    // Another window takes the activation, then the program's window gets it back.
    HWND top = program_window();
    HWND other =
        CreateWindowExW(0, L"StandIn WebView Page", L"Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                        0, 200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(other);
    SetActiveWindow(other);
    record({"other-window-active", GetActiveWindow() == other ? "yes" : "no"});
    SetForegroundWindow(top);
    SetActiveWindow(top);
    record({"window-reactivated", GetActiveWindow() == top ? "yes" : "no"});
    DestroyWindow(other);
    rt.waiting_request = -1;
    wait_then_continue(100);
  } else if (kind == "late-drop-target") {
    // A new renderer's window with the page's drop target, made after the first navigation.
    RECT rect{};
    GetClientRect(rt.page, &rect);
    rt.late_window =
        CreateWindowExW(0, L"StandIn WebView Page", L"", WS_CHILD | WS_VISIBLE, 0, 0, rect.right,
                        rect.bottom, rt.page, nullptr, GetModuleHandleW(nullptr), nullptr);
    auto* target = make_fake<PageDropTarget>(page_drop_table(), "PageDropTarget", {kIidDropTarget});
    HRESULT hr = RegisterDragDrop(rt.late_window, reinterpret_cast<IDropTarget*>(target));
    rt.late_target = target;
    record(
        {"late-drop-target", SUCCEEDED(hr) ? "registered" : hex(static_cast<unsigned long>(hr))});
    // Until the program has looked its windows over again (bounded).
    rt.waiting_request = -1;
    rt.waiting_for_takeover = true;
    wait_then_continue(3000);
  } else if (kind == "process-failed") {
    // process-failed <kind> [<reason> <exit code> <description>]
    int failed_kind = f.size() > 1 ? std::atoi(f[1].c_str()) : 0;
    ProcessFailureDetails details;
    if (f.size() > 2) {
      details.reason = std::atoi(f[2].c_str());
      details.exit_code = f.size() > 3 ? std::atoi(f[3].c_str()) : 0;
      details.description = f.size() > 4 ? f[4] : "";
    }
    process_failed(failed_kind, f.size() > 2 ? &details : nullptr);
    // Browser and renderer failures: until the page is back (bounded); others: a short look.
    rt.waiting_request = -1;
    rt.waiting_for_page = failed_kind <= 1;
    wait_then_continue(failed_kind <= 1 ? 10000 : 300);
  } else if (kind == "update") {
    // update <new version> <registry key>: an Evergreen update while the program runs.
    hand_over_scenario();
    install_version(f.at(1), f.at(2));
    remove_this_version();
  } else if (kind == "uninstall") {
    // uninstall <registry key> [ms to wait afterwards]
    LSTATUS status = register_runtime(f.at(1), L"");
    record({"unregistered",
            status == ERROR_SUCCESS ? "yes" : hex(static_cast<unsigned long>(status))});
    remove_this_version();
    rt.waiting_request = -1;
    wait_then_continue(f.size() > 2 ? static_cast<DWORD>(std::stoul(f[2])) : 3000);
  } else if (kind == "install") {
    // install <version> <registry key>: played on by that version once the program loads it.
    hand_over_scenario();
    install_version(f.at(1), f.at(2));
  } else if (kind == "reachable") {
    // reachable <origin>: navigations there succeed again.
    std::erase(rt.unreachable, f.at(1));
    record({"reachable", f.at(1)});
    post(run_next_action);
  } else if (kind == "network-back") {
    // The system reports the network back.
    record({"network-back",
            network_watch.on_interface || network_watch.on_hint ? "told" : "no-watch"});
    if (HANDLE thread = CreateThread(nullptr, 0, report_network_back, nullptr, 0, nullptr)) {
      WaitForSingleObject(thread, 5000);
      CloseHandle(thread);
    }
    rt.waiting_request = -1;
    rt.page_back = false;
    rt.waiting_for_page = f.size() > 1 && f[1] == "await-page";
    wait_then_continue(rt.waiting_for_page ? 10000 : 200);
  } else if (kind == "resume") {
    // The system resumes from sleep: Windows tells every top-level window, and the program
    // answers before the broadcast returns.
    rt.waiting_request = -1;
    rt.page_back = false;
    rt.waiting_for_page = f.size() > 1 && f[1] == "await-page";
    DWORD_PTR answer = 0;
    const bool told = SendMessageTimeoutW(HWND_BROADCAST, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC,
                                          0, SMTO_ABORTIFHUNG, 5000, &answer) != 0;
    record({"resume", told ? "told" : hex(GetLastError())});
    wait_then_continue(rt.waiting_for_page ? 10000 : 500);
  } else if (kind == "await-offline-page") {
    // await-offline-page <how many in all> [ms]: until the program navigated to that many strings.
    rt.waiting_request = -1;
    rt.waiting_for_strings = std::stoi(f.at(1));
    wait_then_continue(f.size() > 2 ? static_cast<DWORD>(std::stoul(f[2])) : 15000);
  } else if (kind == "after-recovery") {
    // Until the page is back after an engine process failed (bounded).
    rt.page_back = false;
    rt.waiting_request = -1;
    rt.waiting_for_page = true;
    wait_then_continue(30000);
  } else if (kind == "quit") {
    HWND top = IsWindow(rt.parent) ? GetAncestor(rt.parent, GA_ROOT) : rt.top;
    record({"closing-window"});
    PostMessageW(top, WM_CLOSE, 0, 0);
    return;
  } else {
    record({"unknown-action", kind});
    post(run_next_action);
    return;
  }
}

void CALLBACK poll_wait(HWND, UINT, UINT_PTR, DWORD) {
  Runtime& rt = runtime();
  if (rt.browser && WaitForSingleObject(rt.browser, 0) == WAIT_OBJECT_0) {
    // Ended by someone else (the self-check ends it on purpose): the page is gone.
    CloseHandle(std::exchange(rt.browser, nullptr));
    rt.browser_pid = 0;
    record({"browser-process-ended"});
    process_failed(0);
  }
  if (!rt.waiting)
    return;
  bool answered = (rt.waiting_request >= 0 && rt.request_answered) ||
                  (rt.waiting_for_page && rt.page_back) ||
                  (rt.waiting_for_strings > 0 && rt.offline_pages >= rt.waiting_for_strings) ||
                  (rt.waiting_for_takeover && taken_over(rt.late_window, rt.late_target));
  if (!answered && GetTickCount() < rt.wait_until)
    return;
  if (rt.waiting_request >= 0 && !rt.request_answered)
    record({"no-response", std::to_string(rt.waiting_request)});
  if (rt.waiting_for_page && !rt.page_back)
    record({"page-not-back"});
  if (rt.waiting_for_strings > 0 && rt.offline_pages < rt.waiting_for_strings)
    record({"offline-page-missing", std::to_string(rt.offline_pages)});
  rt.waiting_for_strings = 0;
  rt.waiting = false;
  rt.waiting_request = -1;
  rt.waiting_for_page = false;
  rt.waiting_for_takeover = false;
  run_next_action();
}

// ---- the task window ----

void post(std::function<void()> task) {
  post_task(runtime().tasks, std::move(task));
}

void load_scenario() {
  Runtime& rt = runtime();
  if (rt.tasks)
    return;
  rt.tasks = make_task_window(L"StandIn WebView2 Tasks");
  SetTimer(rt.tasks, 1, 20, poll_wait);

  std::string path = env("ZORVIK_STANDIN_SCENARIO");
  FILE* in = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
  if (!in)
    return;
  std::string content;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
    content.append(chunk, n);
  std::fclose(in);
  for (std::string line : split(content, '\n')) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.empty() || line[0] == '#')
      continue;
    std::vector<std::string> fields;
    for (const std::string& field : split(line, '\t'))
      fields.push_back(unescape(field));
    if (fields[0] == "browser-process") {
      rt.browser_process_wanted = true;
      rt.browser_owns_page = fields.size() > 1 && fields[1] == "page-window";
    } else if (fields[0] == "unreachable" && fields.size() > 1) {
      rt.unreachable.push_back(fields[1]);  // from the first navigation on
    } else if (fields[0] == "replace-offline-page" && fields.size() > 1) {
      rt.replaces_offline_page = fields[1];
    } else if (fields[0] == "hold" && fields.size() > 1) {
      (fields[1] == "environment" ? rt.hold_environment : rt.hold_controller) = true;
    } else if (fields[0] == "environment-fails" || fields[0] == "environment-fails-once") {
      rt.environment_error = static_cast<HRESULT>(std::stoul(fields[1], nullptr, 16));
      if (fields[0] == "environment-fails-once")
        rt.environment_failures_left = 1;
    } else {
      rt.actions.push_back(Action{std::move(fields)});
    }
  }
  // A newer version installed by "update" plays what its predecessor left.
  std::string resume = env("ZORVIK_STANDIN_RESUME");
  for (int skip = resume.empty() ? 0 : std::atoi(resume.c_str()); skip > 0 && !rt.actions.empty();
       --skip) {
    rt.actions.pop_front();
    ++rt.actions_taken;
  }
}

std::string take_option(void* options, int slot) {
  LPWSTR value = nullptr;
  HRESULT hr = call_slot(options, slot, &value);
  if (FAILED(hr))
    return "<failed " + hex(static_cast<unsigned long>(hr)) + ">";
  std::string text = narrow(value);
  CoTaskMemFree(value);  // the program must have allocated it with CoTaskMemAlloc
  return text;
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(bool check_running_instance, int runtime_type,
                                                PCWSTR user_data_folder, void* options,
                                                void* handler) {
  load_scenario();
  take_over_network_notifications();
  Runtime& rt = runtime();
  ui_thread = GetCurrentThreadId();
  APTTYPE type{};
  APTTYPEQUALIFIER qualifier{};
  bool sta = SUCCEEDED(CoGetApartmentType(&type, &qualifier)) &&
             (type == APTTYPE_STA || type == APTTYPE_MAINSTA);
  record({"environment", runtime_folder(), user_data_folder ? narrow(user_data_folder) : "<null>",
          sta ? "sta" : "not-sta", "type=" + std::to_string(runtime_type),
          check_running_instance ? "check-running" : "no-check"});
  if (options) {
    record({"option", "AdditionalBrowserArguments", take_option(options, 3)});
    record({"option", "Language", take_option(options, 5)});
    record({"option", "TargetCompatibleBrowserVersion", take_option(options, 7)});
    BOOL sso = 2;
    call_slot(options, 9, &sso);
    record({"option", "AllowSingleSignOnUsingOSPrimaryAccount", std::to_string(sso)});
    void* later = reinterpret_cast<void*>(1);
    HRESULT hr = call_slot(options, 0, &kIidOptions2, &later);
    record({"option", "QueryInterface(Options2)",
            hr == E_NOINTERFACE && later == nullptr ? "E_NOINTERFACE"
                                                    : hex(static_cast<unsigned long>(hr))});
    if (SUCCEEDED(hr) && later)
      release(later);
  }
  if (!sta)
    return CO_E_NOTINITIALIZED;
  if (rt.uninstalled) {
    record({"asked-removed-runtime"});
    return HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED);
  }
  rt.scripts.clear();  // a new environment's web view starts with none, handlers neither
  for (auto* handlers : {&rt.navigation_starting_handlers, &rt.navigation_completed_handlers}) {
    for (void* handler : *handlers)
      release(handler);
    handlers->clear();
  }
  add_ref(handler);
  HRESULT error = rt.environment_failures_left == 0 ? S_OK : rt.environment_error;
  if (rt.environment_failures_left > 0)
    --rt.environment_failures_left;
  ++rt.environments;
  auto complete = [handler, error] {
    if (FAILED(error)) {
      call_slot(handler, 3, error, static_cast<void*>(nullptr));
    } else {
      the_webview =
          make_fake<WebView>(webview_table(), "ICoreWebView2", interfaces_of(kWebViewSince));
      auto* environment = make_fake<Environment>(environment_table(), "ICoreWebView2Environment",
                                                 {kIidEnvironment});
      call_slot(handler, 3, S_OK, static_cast<void*>(environment));
      fake_release(environment);
    }
    release(handler);
  };
  if (rt.hold_environment) {
    rt.hold_environment = false;
    rt.held_completion = complete;
    rt.held_release = [handler] { release(handler); };
    record({"holding", "environment"});
    start_queue();
  } else {
    post(complete);
  }
  return S_OK;
}

// The browser process, run by rundll32:
//   "<program's process id> <host window, hex> <owns the page's window: 0|1> <refusal event>"
// It lives until the program ends (or the host's window goes); with the page's window it also
// holds the page's drop target, in this process.
extern "C" __declspec(dllexport) void CALLBACK
    StandInBrowserProcess(HWND, HINSTANCE, LPSTR line, int) {
  unsigned long program_id = 0;
  unsigned long long host = 0;
  int owns_page = 0;
  char event_name[128] = "";
  if (std::sscanf(line, "%lu %llx %d %127s", &program_id, &host, &owns_page, event_name) != 4)
    return;
  HANDLE program = OpenProcess(SYNCHRONIZE, FALSE, program_id);
  if (program == nullptr)
    return;
  refusal_event = OpenEventA(SYNCHRONIZE, FALSE, event_name);
  HWND page = nullptr;
  if (owns_page) {
    OleInitialize(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = page_proc;
    wc.hInstance = this_module();
    wc.lpszClassName = kBrowserWindowClass;
    RegisterClassExW(&wc);
    auto* parent = reinterpret_cast<HWND>(static_cast<UINT_PTR>(host));
    RECT rect{};
    GetClientRect(parent, &rect);
    page = CreateWindowExW(WS_EX_NOPARENTNOTIFY, kBrowserWindowClass, L"", WS_CHILD | WS_VISIBLE, 0,
                           0, rect.right, rect.bottom, parent, nullptr, wc.hInstance, nullptr);
    auto* target = make_fake<PageDropTarget>(page_drop_table(), "PageDropTarget", {kIidDropTarget});
    HRESULT hr = RegisterDragDrop(page, reinterpret_cast<IDropTarget*>(target));
    record({"browser-drop-target",
            SUCCEEDED(hr) ? "registered" : hex(static_cast<unsigned long>(hr))});
  }
  for (;;) {
    if (MsgWaitForMultipleObjects(1, &program, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0)
      break;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (owns_page && !IsWindow(page))
      break;
  }
  CloseHandle(program);
}
