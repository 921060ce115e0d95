#pragma once

#include <eventtoken.h>
#include <objbase.h>
#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "devtools.h"
#include "standin_com.h"

// The Chromium stand-in runtime's state: its browsers, and one page target per web view, with
// the program's handlers. Everything here lives on the program's UI thread.
namespace standin {

// ---- interfaces beyond the shared ones ----

// ICoreWebView2_2 … ICoreWebView2_22: one object answers the whole chain.
constexpr GUID kIidWebViewChain[] = {
    {0x9E8F0CF8, 0xE670, 0x4B5E, {0xB2, 0xBC, 0x73, 0xE0, 0x61, 0xE3, 0x18, 0x4C}},
    {0xA0D6DF20, 0x3B92, 0x416D, {0xAA, 0x0C, 0x43, 0x7A, 0x9C, 0x72, 0x78, 0x57}},
    {0x20D02D59, 0x6DF2, 0x42DC, {0xBD, 0x06, 0xF9, 0x8A, 0x69, 0x4B, 0x13, 0x02}},
    {0xBEDB11B8, 0xD63C, 0x11EB, {0xB8, 0xBC, 0x02, 0x42, 0xAC, 0x13, 0x00, 0x03}},
    {0x499AADAC, 0xD92C, 0x4589, {0x8A, 0x75, 0x11, 0x1B, 0xFC, 0x16, 0x77, 0x95}},
    {0x79C24D83, 0x09A3, 0x45AE, {0x94, 0x18, 0x48, 0x7F, 0x32, 0xA5, 0x87, 0x40}},
    {0xE9632730, 0x6E1E, 0x43AB, {0xB7, 0xB8, 0x7B, 0x2C, 0x9E, 0x62, 0xE0, 0x94}},
    {0x4D7B2EAB, 0x9FDC, 0x468D, {0xB9, 0x98, 0xA9, 0x26, 0x0B, 0x5E, 0xD6, 0x51}},
    {0xB1690564, 0x6F5A, 0x4983, {0x8E, 0x48, 0x31, 0xD1, 0x14, 0x3F, 0xEC, 0xDB}},
    {0x0BE78E56, 0xC193, 0x4051, {0xB9, 0x43, 0x23, 0xB4, 0x60, 0xC0, 0x8B, 0xDB}},
    {0x35D69927, 0xBCFA, 0x4566, {0x93, 0x49, 0x6B, 0x3E, 0x0D, 0x15, 0x4C, 0xAC}},
    {0xF75F09A8, 0x667E, 0x4983, {0x88, 0xD6, 0xC8, 0x77, 0x3F, 0x31, 0x5E, 0x84}},
    {0x6DAA4F10, 0x4A90, 0x4753, {0x88, 0x98, 0x77, 0xC5, 0xDF, 0x53, 0x41, 0x65}},
    {0x517B2D1D, 0x7DAE, 0x4A66, {0xA4, 0xF4, 0x10, 0x35, 0x2F, 0xFB, 0x95, 0x18}},
    {0x0EB34DC9, 0x9F91, 0x41E1, {0x86, 0x39, 0x95, 0xCD, 0x59, 0x43, 0x90, 0x6B}},
    {0x702E75D4, 0xFD44, 0x434D, {0x9D, 0x70, 0x1A, 0x68, 0xA6, 0xB1, 0x19, 0x2A}},
    {0x7A626017, 0x28BE, 0x49B2, {0xB8, 0x65, 0x3B, 0xA2, 0xB3, 0x52, 0x2D, 0x90}},
    {0x6921F954, 0x79B0, 0x437F, {0xA9, 0x97, 0xC8, 0x58, 0x11, 0x89, 0x7C, 0x68}},
    {0xB4BC1926, 0x7305, 0x11EE, {0xB9, 0x62, 0x02, 0x42, 0xAC, 0x12, 0x00, 0x02}},
    {0xC4980DEA, 0x587B, 0x43B9, {0x81, 0x43, 0x3E, 0xF3, 0xBF, 0x55, 0x2D, 0x95}},
};
constexpr GUID kIidArgs2 = {
    0x9C562C24, 0xB219, 0x4D7F, {0x92, 0xF6, 0xB1, 0x87, 0xFB, 0xBA, 0xDD, 0x56}};
constexpr GUID kIidNavigationStartingArgs = {
    0x5B495469, 0xE119, 0x438A, {0x9B, 0x18, 0x76, 0x04, 0xF2, 0x5F, 0x2E, 0x49}};
constexpr GUID kIidNavigationCompletedArgs = {
    0x30D68B7D, 0x20D9, 0x4752, {0xA9, 0xCA, 0xEC, 0x84, 0x48, 0xFB, 0xB5, 0xC1}};
constexpr GUID kIidLaunchingArgs = {
    0x07D1A6C3, 0x7175, 0x4BA1, {0x93, 0x06, 0xE5, 0x93, 0xCA, 0x07, 0xE4, 0x6C}};

constexpr int kBrowserProcessExited = 0;
constexpr int kRenderProcessExited = 1;
constexpr UINT32 kSourceDocument = 0x1;
constexpr UINT32 kSourceWorkers = 0x2 | 0x4;
inline const HRESULT kClosed = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// COREWEBVIEW2_WEB_ERROR_STATUS
enum WebError {
  kErrorUnknown = 0,
  kCommonNameIncorrect = 1,
  kCertificateExpired = 2,
  kClientCertificate = 3,
  kCertificateRevoked = 4,
  kCertificateInvalid = 5,
  kTimeout = 7,
  kInvalidResponse = 8,
  kConnectionAborted = 9,
  kConnectionReset = 10,
  kDisconnected = 11,
  kCannotConnect = 12,
  kHostNotResolved = 13,
  kCanceled = 14,
  kRedirectFailed = 15,
};

int web_error(const std::string& net_error);
// Whether Chromium loads `url` itself; any other scheme is one the runtime hands to the system.
bool loaded_by_browser(const std::string& url);

// COREWEBVIEW2_WEB_RESOURCE_CONTEXT by the protocol's resource type; the index is the context.
constexpr const char* kResourceTypes[] = {
    "",         "Document",       "Stylesheet",  "Image",
    "Media",    "Font",           "Script",      "XHR",
    "Fetch",    "TextTrack",      "EventSource", "WebSocket",
    "Manifest", "SignedExchange", "Ping",        "CSPViolationReport",
    "Other"};

int resource_context(const std::string& type);
// The filters' wildcards: "*" any run of characters, "?" one.
bool wildcard_match(const std::string& pattern, const std::string& text);
// The response's header block as the runtime reads it.
std::vector<std::pair<std::string, std::string>> header_block(const std::string& block);
// Names of the page channel's binding and delivery member, drawn once per process.
const std::string& binding_name();
const std::string& dispatch_name();
std::string read_stream(IStream* stream);

// ---- events the program registers for ----

struct EventList {
  struct Entry {
    INT64 token;
    void* handler;
  };
  std::vector<Entry> entries;
  INT64 next = 1;

  HRESULT add(void* handler, EventRegistrationToken* token) {
    if (handler == nullptr || token == nullptr)
      return E_POINTER;
    add_ref(handler);
    entries.push_back({next, handler});
    token->value = next++;
    return S_OK;
  }
  HRESULT remove(EventRegistrationToken token) {
    for (auto it = entries.begin(); it != entries.end(); ++it)
      if (it->token == token.value) {
        void* handler = it->handler;
        entries.erase(it);
        release(handler);
        break;
      }
    return S_OK;
  }
  void raise(void* sender, void* args) {
    std::vector<Entry> now = entries;  // a handler may add or remove handlers
    for (const Entry& e : now)
      add_ref(e.handler);
    for (const Entry& e : now)
      call_slot(e.handler, 3, sender, args);
    for (const Entry& e : now)
      release(e.handler);
  }
  void clear() {
    for (const Entry& e : std::exchange(entries, {}))
      release(e.handler);
  }
};

// By their add slot on ICoreWebView2.
enum WebViewEvent {
  kNavigationStarting,
  kContentLoading,
  kSourceChanged,
  kHistoryChanged,
  kNavigationCompleted,
  kFrameNavigationStarting,
  kFrameNavigationCompleted,
  kScriptDialogOpening,
  kPermissionRequested,
  kProcessFailed,
  kWebMessageReceived,
  kNewWindowRequested,
  kDocumentTitleChanged,
  kFullScreenChanged,
  kWebResourceRequested,
  kWindowCloseRequested,
  kLaunchingExternalUriScheme,  // ICoreWebView2_18
  kWebViewEventCount
};
constexpr int kWebViewEventSlots[kWebViewEventCount] = {7,  9,  11, 13, 15, 17, 19, 21, 23,
                                                        25, 34, 44, 46, 52, 55, 59, 117};
enum ControllerEvent {
  kZoomFactorChanged,
  kMoveFocusRequested,
  kGotFocus,
  kLostFocus,
  kAcceleratorKeyPressed,
  kRasterizationScaleChanged,
  kControllerEventCount
};
constexpr int kControllerEventSlots[kControllerEventCount] = {9, 13, 15, 17, 19, 32};

// ---- the runtime's state ----

struct Core;

// One browser, shared by the environments made on one data folder.
struct Browser : std::enable_shared_from_this<Browser> {
  std::wstring key;
  std::shared_ptr<DevTools> devtools;
  bool ready = false;
  std::vector<std::function<void(HRESULT)>> waiting;  // environments made while it starts
  std::vector<std::weak_ptr<Core>> cores;
  std::string user_agent;
  json fetch_patterns = json::array();
  bool intercepting = false;
  int environments = 0;  // environment objects the program holds
  bool closing = false;
  std::vector<std::function<void()>> after_exit;
  // The runtime's own popups (window.open the host left to it), by target: a window on screen.
  std::map<std::string, HWND> popup_windows;

  std::vector<std::shared_ptr<Core>> live();
  void close_when_unused();
  std::shared_ptr<Core> core_for_target(const std::string& target);
  void update_interception();
  void on_event(const std::string& method, const json& params);
  void close_popup_window(const std::string& target);
  void exited();
};
std::map<std::wstring, std::shared_ptr<Browser>>& browsers();
// Browsers on their way out, kept until they have exited.
std::vector<std::shared_ptr<Browser>>& closing_browsers();

struct Filter {
  std::string uri;
  int context;
  UINT32 kinds;
};

// One controller and its web view: a page target of the browser.
struct Core : std::enable_shared_from_this<Core> {
  std::shared_ptr<Browser> browser;
  std::string target, session;
  HWND parent = nullptr, view = nullptr;
  bool closed = false;
  bool program_navigated = false;
  Fake* webview = nullptr;     // the events' sender, held while the web view is open
  Fake* controller = nullptr;  // not held: the program holds it
  EventList events[kWebViewEventCount];
  EventList controller_events[kControllerEventCount];
  std::vector<Filter> filters;
  std::vector<std::pair<std::string, std::string>> scripts;  // identifier, source
  std::set<std::string> frames;
  std::set<std::string> frame_sessions;
  std::map<std::string, std::string> frame_origins;  // by frame id, as last committed
  std::string url = "about:blank", title;
  // settings: by the slot of their put method
  std::map<int, BOOL> flags;
  std::string user_agent;
  UINT32 pdf_toolbar_items = 0;
  // controller
  RECT bounds{};
  double zoom = 1.0, rasterization_scale = 1.0;
  BOOL visible = TRUE, detect_scale_changes = TRUE, external_drop = TRUE;
  INT32 bounds_mode = 0;
  BYTE background[4] = {255, 255, 255, 255};  // alpha, red, green, blue
  // the navigation in progress
  struct Navigation {
    UINT64 id = 0;
    std::string loader;
    int status = 0;
    bool done = true;
  } navigation;
  UINT64 next_navigation = 1;
  // window.open: the host's decisions, and the popups the browser made, matched in order
  struct PopupDecision {
    int close = -1;                                                          // -1 until decided
    RECT frame{CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT};  // x, y, width, height
    std::string url;
  };
  std::deque<std::shared_ptr<PopupDecision>> popup_decisions;
  std::deque<std::string> popups;
  int history_index = 0, history_count = 1;

  DevTools& devtools() { return *browser->devtools; }
  bool flag(int put_slot) const {
    auto it = flags.find(put_slot);
    return it == flags.end() || it->second;
  }
  void call(const std::string& method, json params = json::object(), DevTools::Reply reply = {}) {
    devtools().call(method, std::move(params), session, std::move(reply));
  }

  void begin(std::function<void(HRESULT)> done);
  void on_event(const std::string& from, const std::string& method, const json& params);
  void attach_frame(const json& params);
  void apply_metrics();
  void start_navigation(const std::string& uri, const std::string& loader, bool redirected);
  void complete_navigation(bool success, int error);
  void document_requested(const json& params);
  void launch_external(const std::string& uri, const std::string& origin, bool user);
  void click(UINT message, WPARAM keys, LPARAM where);
  void resource_requested(const json& params);
  void message_posted(const std::string& payload);
  void window_opened(const json& params);
  void match_popups();
  void process_failed(int kind);
  void close(bool by_program);
};
// ---- objects more than one part makes ----

// The controller, the web view and the settings of one web view.
struct CoreObj : Fake {
  std::shared_ptr<Core> core;
};
struct WebViewObj : CoreObj {};

// Slots that read or write one member of the web view's state.
template <auto Member>
HRESULT STDMETHODCALLTYPE core_get(CoreObj* self, typename MemberOf<decltype(Member)>::value* out) {
  *out = (*self->core).*Member;
  return S_OK;
}
template <auto Member>
HRESULT STDMETHODCALLTYPE core_put(CoreObj* self,
                                   typename MemberOf<decltype(Member)>::value value) {
  (*self->core).*Member = value;
  return S_OK;
}
template <auto Member>
HRESULT STDMETHODCALLTYPE core_text_get(CoreObj* self, LPWSTR* out) {
  *out = co_string((*self->core).*Member);
  return S_OK;
}
struct ResponseObj : Fake {
  IStream* content = nullptr;
  int status = 200;
  std::string reason = "OK", headers;
};
const VTable& webview_table();
ResponseObj* make_response();
HRESULT STDMETHODCALLTYPE response_put_content(ResponseObj* self, IStream* content);

}  // namespace standin
