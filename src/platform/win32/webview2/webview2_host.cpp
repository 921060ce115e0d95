#include "platform/win32/webview2/webview2_host.h"

#include <commctrl.h>
#include <objbase.h>
#include <ole2.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/win32/webview2/hresult_text.h"
#include "platform/win32/webview2/page_requests.h"
#include "platform/win32/webview2/resource_requests.h"
#include "platform/win32/webview2/ui_thread_poster.h"
#include "window/recovery_backoff.h"
#include "window/webview_settings.h"

namespace zorvik::webview2 {
namespace {

constexpr wchar_t kHostClass[] = L"Orvane WebView2 Host";
constexpr UINT_PTR kParentSubclassId = 0x57563248;  // "WV2H"
constexpr UINT_PTR kDropCheckTimer = 1;
constexpr UINT_PTR kRecoveryTimer = 2;
// How often the runtime's windows are looked over for new ones to take drops from. Its windows
// live in another process and announce nothing to ours; a handful of windows is cheap to list.
constexpr UINT kDropCheckMilliseconds = 500;

using EnvironmentCompleted = Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                     IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                     HRESULT, ICoreWebView2Environment*>;
using ControllerCompleted = Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                    IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                    HRESULT, ICoreWebView2Controller*>;
using ScriptAdded =
    Handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
            IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>;
using ScriptExecuted = Handler<ICoreWebView2ExecuteScriptCompletedHandler,
                               IID_ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>;
using ResourceRequested = Handler<ICoreWebView2WebResourceRequestedEventHandler,
                                  IID_ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                                  ICoreWebView2WebResourceRequestedEventArgs*>;
using MessageReceived = Handler<ICoreWebView2WebMessageReceivedEventHandler,
                                IID_ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                                ICoreWebView2WebMessageReceivedEventArgs*>;
using CloseRequested =
    Handler<ICoreWebView2WindowCloseRequestedEventHandler,
            IID_ICoreWebView2WindowCloseRequestedEventHandler, ICoreWebView2*, IUnknown*>;
using ProcessFailed =
    Handler<ICoreWebView2ProcessFailedEventHandler, IID_ICoreWebView2ProcessFailedEventHandler,
            ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>;
using NewWindowRequested = Handler<ICoreWebView2NewWindowRequestedEventHandler,
                                   IID_ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                   ICoreWebView2NewWindowRequestedEventArgs*>;

Error creation_error(std::string cause) {
  return make_error("failed to create webview: " + cause);
}

// How a nested wait of creation ended.
enum class Wait { Done, Interrupted, Failed };

// The nested loop of creation: take, translate, dispatch, until `done`. It also ends, as
// interrupted, once `host` is null (the host window was destroyed: its window closed) or a quit
// request shows up; the quit is put back for the outer loop.
Wait pump_until(const bool& done, const HWND& host) {
  MSG msg;
  while (!done && host) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return Wait::Interrupted;
    }
    if (got == -1)
      return Wait::Failed;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return host ? Wait::Done : Wait::Interrupted;
}

template <class T>
struct Completion {
  bool done = false;
  bool abandoned = false;  // the waiter went away: a late result is let go at once
  HRESULT error = S_OK;
  ComRef<T> result;
};

// Held only by the completion handler: when the runtime releases the handler without calling
// it, the wait ends with E_ABORT instead of never.
template <class T>
struct CompletionWatch {
  std::shared_ptr<Completion<T>> state;
  explicit CompletionWatch(std::shared_ptr<Completion<T>> s) : state(std::move(s)) {}
  CompletionWatch(const CompletionWatch&) = delete;
  CompletionWatch& operator=(const CompletionWatch&) = delete;
  ~CompletionWatch() {
    if (!state->done) {
      state->done = true;
      state->error = E_ABORT;
    }
  }
};

// Waits, in the nested loop, for an asynchronous creation that `started` began. Empty when the
// wait was interrupted.
template <class T>
Expected<std::optional<ComRef<T>>> await_creation(HRESULT started, Completion<T>& state,
                                                  const HWND& host) {
  if (FAILED(started))
    return creation_error(webview2_error_text(started));
  Wait wait = pump_until(state.done, host);
  if (wait != Wait::Done) {
    state.abandoned = true;
    state.result.reset();
    if (wait == Wait::Interrupted)
      return std::optional<ComRef<T>>{};
    return creation_error(webview2_error_text(HRESULT_FROM_WIN32(GetLastError())));
  }
  if (FAILED(state.error))
    return creation_error(webview2_error_text(state.error));
  if (!state.result)
    return creation_error(webview2_error_text(E_POINTER));
  return std::optional<ComRef<T>>{std::move(state.result)};
}

// The runtime also runs document-created scripts in sub-frames; the page scripts belong to the
// main frame only.
std::wstring main_frame_only(const std::string& script) {
  return utf8_to_utf16("if (window.top === window.self) {\n" + script + "\n}");
}

RECT client_rect(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  return rect;
}

}  // namespace

struct WebView2Host::Core : std::enable_shared_from_this<WebView2Host::Core> {
  RuntimeLoader* loader = nullptr;
  HWND parent = nullptr;
  HWND host = nullptr;
  bool subclassed = false;
  std::unique_ptr<UiThreadPoster> poster;
  ComRef<ICoreWebView2Environment> environment;
  ComRef<ICoreWebView2Controller> controller;
  ComRef<ICoreWebView2> webview;
  // Kept whole: a failed browser process is answered by creating everything again from them.
  WindowSpec spec;
  WebViewSetup setup;
  WebViewLaunch launch;
  bool https = false;
  std::shared_ptr<ScriptEvaluator> evaluator;
  std::unique_ptr<FileDropTakeover> drops;
  HRESULT last_drop_error = S_OK;
  PendingRequests pending;
  RecoveryBackoff backoff;
  enum class Recovery { None, Reload, Recreate } recovery = Recovery::None;
  std::string last_recovery_failure;  // said already; empty after a success

  // Creates the environment, the controller and everything the web view gets before it opens
  // setup.start_url. False when the host window went away (or the program began to quit)
  // during one of the waits: nothing more is asked of the runtime then.
  Expected<bool> start(bool first);
  void process_failed(ProcessFailedKind kind);
  void schedule(Recovery wanted);
  void recover();

  void fit_to_parent() {
    if (host && parent) {
      RECT rect = client_rect(parent);
      MoveWindow(host, 0, 0, rect.right - rect.left, rect.bottom - rect.top, TRUE);
    }
  }

  void fit_controller() {
    if (controller && host)
      controller->put_Bounds(client_rect(host));
  }

  // The runtime does not take keyboard focus by itself when its host or window gets it.
  void focus_webview() {
    if (controller && host)
      controller->MoveFocus(kMoveFocusProgrammatic);
  }

  // A window that refuses our target is no failure: a window of the runtime's browser process
  // may (wine always refuses another process's window), and put_AllowExternalDrop(FALSE) keeps
  // files dropped there out of the page all the same. Said once per change, not every round.
  void check_drops() {
    if (!drops || !controller)
      return;
    HRESULT hr = drops->take_over();
    if (FAILED(hr) && hr != last_drop_error)
      report("a window of the web view keeps its own drop target: " + webview2_error_text(hr));
    last_drop_error = hr;
  }

  void report(const std::string& text) const {
    std::fprintf(stderr, "web view %s: %s\n", setup.label.c_str(), text.c_str());
  }

  // Lets go of the runtime's objects of this web view; the host window stays.
  void close_runtime() {
    if (host)
      KillTimer(host, kDropCheckTimer);
    if (drops)
      drops->release();
    if (controller)
      controller->Close();
    webview.reset();
    controller.reset();
    environment.reset();
  }

  void host_destroyed() {
    close_runtime();
    drops.reset();
    host = nullptr;
    setup.presence->mark_gone();
  }

  void execute_script(const std::string& script) {
    if (!webview)
      return;
    std::wstring wide = utf8_to_utf16(script);
    auto done = ScriptExecuted::make([](HRESULT, LPCWSTR) { return S_OK; });
    webview->ExecuteScript(wide.c_str(), done.get());
  }

  void resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComRef<ICoreWebView2WebResourceRequest> request;
    HRESULT hr = args->get_Request(request.put());
    std::optional<HttpRequest> read;
    if (SUCCEEDED(hr))
      read = read_request(request.get());

    const SchemeRegistration* target = nullptr;
    std::string prefix;
    if (read) {
      for (const SchemeRegistration& registration : setup.schemes) {
        std::string candidate = scheme_prefix(registration.scheme, https);
        if (read->url.compare(0, candidate.size(), candidate) == 0) {
          target = &registration;
          prefix = std::move(candidate);
          break;
        }
      }
      // Not one of ours: the runtime goes on with it as usual.
      if (target == nullptr)
        return;
    }

    ComRef<ICoreWebView2Deferral> deferral;
    if (FAILED(args->GetDeferral(deferral.put())) || !deferral)
      return;
    ResponderPtr responder = make_deferred_responder(
        poster->target(), pending, environment,
        ComRef<ICoreWebView2WebResourceRequestedEventArgs>::retain(args), std::move(deferral));
    if (!read) {
      // Without an allow-origin header the page's fetch fails, and its transport sends the call
      // again as a message, body and all.
      HttpResponse bad;
      bad.status = 400;
      bad.reason = "Bad Request";
      responder->respond(std::move(bad));
      return;
    }
    read->url = rewrite_to_scheme(std::move(read->url), prefix, target->scheme);
    std::shared_ptr<SchemeHandler> handler = target->handler;
    if (handler)
      handler->handle(std::move(*read), std::move(responder));
  }

  void message_received(ICoreWebView2WebMessageReceivedEventArgs* args) {
    if (!setup.message_handler || !webview)
      return;
    std::shared_ptr<PageMessageHandler> handler = setup.message_handler;
    LPWSTR raw = nullptr;
    HRESULT hr = args->TryGetWebMessageAsString(&raw);
    if (FAILED(hr)) {
      if (raw)
        CoTaskMemFree(raw);
      return handler->on_non_string_message(evaluator);
    }
    // A lone surrogate becomes U+FFFD, as WebKitGTK hands such a text over.
    std::string text = utf16_to_utf8_lossy(raw);
    if (raw)
      CoTaskMemFree(raw);
    raw = nullptr;
    hr = webview->get_Source(&raw);
    std::string caller;
    if (!take_string(hr, raw, caller))
      caller.clear();
    handler->on_message(text, caller, evaluator);
  }

  void new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args) {
    if (!launch.on_new_window)
      return take_new_window_request(environment.get(), page_request_context(setup), parent, args);
    NewWindowRequest request;
    LPWSTR raw = nullptr;
    HRESULT hr = args->get_Uri(&raw);
    if (!take_string(hr, raw, request.url))
      return;
    const WindowFeatureFacts features = read_window_features(args);
    request.position = features.position;
    request.size = features.size;
    NewWindowHandler handler = launch.on_new_window;
    if (handler(request))
      args->put_Handled(TRUE);
  }
};

namespace {

// Script evaluation for the message channel's replies; any thread may ask, the script runs on
// the UI thread, and nothing runs once the web view is gone.
class PageScripts final : public ScriptEvaluator {
 public:
  PageScripts(std::weak_ptr<WebView2Host::Core> core, UiThreadTarget ui)
      : core_(std::move(core)), ui_(ui) {}
  void evaluate_script(std::string script) override {
    ui_.run([core = core_, script = std::move(script)] {
      if (auto alive = core.lock())
        alive->execute_script(script);
    });
  }

 private:
  std::weak_ptr<WebView2Host::Core> core_;
  UiThreadTarget ui_;
};

LRESULT CALLBACK host_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* core = reinterpret_cast<WebView2Host::Core*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_SIZE:
      if (core)
        core->fit_controller();
      return 0;
    case WM_SETFOCUS:
      if (core)
        core->focus_webview();
      return 0;
    case WM_TIMER:
      if (core && wp == kDropCheckTimer) {
        core->check_drops();
      } else if (core && wp == kRecoveryTimer) {
        KillTimer(hwnd, kRecoveryTimer);
        core->recover();
      }
      return 0;
    case WM_DESTROY:
      if (core) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        core->host_destroyed();
      }
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

LRESULT CALLBACK parent_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id,
                             DWORD_PTR data) {
  auto* core = reinterpret_cast<WebView2Host::Core*>(data);
  LRESULT result = DefSubclassProc(hwnd, msg, wp, lp);
  if (msg == WM_SIZE) {
    core->fit_to_parent();
  } else if (msg == WM_ACTIVATE && LOWORD(wp) != WA_INACTIVE && HIWORD(wp) == 0) {
    core->focus_webview();  // after the default handling, which gives the focus to `hwnd`
  } else if (msg == WM_NCDESTROY) {
    RemoveWindowSubclass(hwnd, parent_proc, id);
    core->subclassed = false;
    core->parent = nullptr;
  }
  return result;
}

HWND create_host_window(HWND parent, WebView2Host::Core* core) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = host_proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = kHostClass;
  RegisterClassExW(&wc);  // fails harmlessly when already registered
  RECT rect = client_rect(parent);
  HWND host = CreateWindowExW(0, kHostClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                              rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                              instance, nullptr);
  if (host)
    SetWindowLongPtrW(host, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(core));
  return host;
}

// Applies the web-view settings list in its order, each through its runtime interface. Every
// setting of the list has a WebView2 form.
Expected<void> apply_settings(ICoreWebView2Controller* controller, ICoreWebView2* webview,
                              const WindowSpec& spec) {
  ComRef<ICoreWebView2Settings> settings;
  HRESULT hr = webview->get_Settings(settings.put());
  if (SUCCEEDED(hr) && !settings)
    hr = E_POINTER;
  if (FAILED(hr))
    return make_error(webview2_error_text(hr));
  // Each newer settings interface is asked for once, when a setting first needs it. A runtime
  // older than the interface lacks the setting and keeps its own behaviour (the user agent
  // excepted: a record that names one must get it).
  ComRef<ICoreWebView2Settings2> settings2;
  ComRef<ICoreWebView2Settings4> settings4;
  ComRef<ICoreWebView2Settings5> settings5;
  ComRef<ICoreWebView2Settings6> settings6;
  ComRef<ICoreWebView2Settings9> settings9;
  auto version = [&]<class T>(ComRef<T>& out, const GUID& iid) -> T* {
    if (!out && FAILED(hr = settings.query(iid, out)))
      return nullptr;
    return out.get();
  };
  auto optional_version = [&]<class T>(ComRef<T>& out, const GUID& iid) -> T* {
    T* found = version(out, iid);
    if (hr == E_NOINTERFACE)
      hr = S_OK;
    return found;
  };
  using S = WebViewSetting;
  for (const WebViewSettingValue& value : webview_settings(spec)) {
    const BOOL flag = value.flag ? TRUE : FALSE;
    switch (value.setting) {
      case S::DefaultBackgroundColor: {
        ComRef<ICoreWebView2Controller2> controller2;
        hr = controller->QueryInterface(IID_ICoreWebView2Controller2,
                                        reinterpret_cast<void**>(controller2.put()));
        if (SUCCEEDED(hr) && !controller2)
          hr = E_NOINTERFACE;
        if (SUCCEEDED(hr))
          hr = controller2->put_DefaultBackgroundColor(WebView2Color{
              value.colour.alpha, value.colour.red, value.colour.green, value.colour.blue});
        break;
      }
      case S::IsStatusBarEnabled:
        hr = settings->put_IsStatusBarEnabled(flag);
        break;
      case S::AreDefaultContextMenusEnabled:
        hr = settings->put_AreDefaultContextMenusEnabled(flag);
        break;
      case S::IsZoomControlEnabled:
        hr = settings->put_IsZoomControlEnabled(flag);
        break;
      case S::AreDevToolsEnabled:
        hr = settings->put_AreDevToolsEnabled(flag);
        break;
      case S::IsScriptEnabled:
        hr = settings->put_IsScriptEnabled(flag);
        break;
      case S::UserAgent:
        if (auto* s2 = version(settings2, IID_ICoreWebView2Settings2))
          hr = s2->put_UserAgent(utf8_to_utf16(value.text).c_str());
        break;
      case S::IsGeneralAutofillEnabled:
        if (auto* s4 = optional_version(settings4, IID_ICoreWebView2Settings4))
          hr = s4->put_IsGeneralAutofillEnabled(flag);
        break;
      case S::IsPinchZoomEnabled:
        if (auto* s5 = optional_version(settings5, IID_ICoreWebView2Settings5))
          hr = s5->put_IsPinchZoomEnabled(flag);
        break;
      case S::IsSwipeNavigationEnabled:
        if (auto* s6 = optional_version(settings6, IID_ICoreWebView2Settings6))
          hr = s6->put_IsSwipeNavigationEnabled(flag);
        break;
      case S::IsNonClientRegionSupportEnabled:
        if (auto* s9 = optional_version(settings9, IID_ICoreWebView2Settings9))
          hr = s9->put_IsNonClientRegionSupportEnabled(flag);
        break;
    }
    if (FAILED(hr))
      return make_error(webview2_error_text(hr));
  }
  return {};
}

Expected<void> add_request_filter(ICoreWebView2* webview, const std::string& filter_utf8) {
  std::wstring filter = utf8_to_utf16(filter_utf8);
  ComRef<ICoreWebView2_22> webview22;
  HRESULT hr =
      webview->QueryInterface(IID_ICoreWebView2_22, reinterpret_cast<void**>(webview22.put()));
  if (SUCCEEDED(hr) && webview22)
    hr = webview22->AddWebResourceRequestedFilterWithRequestSourceKinds(
        filter.c_str(), kWebResourceContextAll, kWebResourceSourceKindsAll);
  else  // older runtimes: main frame and same-origin frames only
    hr = webview->AddWebResourceRequestedFilter(filter.c_str(), kWebResourceContextAll);
  if (FAILED(hr))
    return make_error(webview2_error_text(hr));
  return {};
}

}  // namespace

WebView2Host::WebView2Host(std::shared_ptr<Core> core) : core_(std::move(core)) {}

WebView2Host::~WebView2Host() {
  if (core_->host) {
    HWND host = core_->host;
    DestroyWindow(host);  // runs host_destroyed
  }
  if (core_->subclassed && core_->parent)
    RemoveWindowSubclass(core_->parent, parent_proc, kParentSubclassId);
  core_->subclassed = false;
  core_->poster.reset();
}

HWND WebView2Host::host_window() const {
  return core_->host;
}

ICoreWebView2* WebView2Host::webview() const {
  return core_->webview.get();
}

ICoreWebView2Controller* WebView2Host::controller() const {
  return core_->controller.get();
}

bool WebView2Host::holds_drop_target(HWND window) const {
  return core_->drops && core_->drops->holds(window);
}

Expected<std::unique_ptr<WebView2Host>> WebView2Host::create(RuntimeLoader& loader, HWND parent,
                                                             const WindowSpec& spec,
                                                             WebViewSetup setup,
                                                             WebViewLaunch launch) {
  // OLE, not only COM: the drop targets need it. Either way the thread joins an STA.
  HRESULT hr = OleInitialize(nullptr);
  if (FAILED(hr))
    return creation_error(webview2_error_text(hr));

  auto core = std::make_shared<Core>();
  core->loader = &loader;
  core->parent = parent;
  core->spec = spec;
  core->setup = std::move(setup);
  core->launch = std::move(launch);
  core->https = spec.use_https_scheme;
  core->poster = UiThreadPoster::create();
  if (!core->poster)
    return creation_error(webview2_error_text(HRESULT_FROM_WIN32(GetLastError())));
  core->evaluator = std::make_shared<PageScripts>(core, core->poster->target());
  core->host = create_host_window(parent, core.get());
  if (!core->host)
    return creation_error(webview2_error_text(HRESULT_FROM_WIN32(GetLastError())));
  // From here on the host object undoes what was made if a later step fails.
  std::unique_ptr<WebView2Host> result(new WebView2Host(core));
  core->subclassed = SetWindowSubclass(parent, parent_proc, kParentSubclassId,
                                       reinterpret_cast<DWORD_PTR>(core.get())) != FALSE;
  auto started = core->start(true);
  if (!started)
    return std::move(started).error();
  if (!*started)
    return std::unique_ptr<WebView2Host>();
  return result;
}

Expected<bool> WebView2Host::Core::start(bool first) {
  HRESULT hr = S_OK;
  {
    auto state = std::make_shared<Completion<ICoreWebView2Environment>>();
    auto watch = std::make_shared<CompletionWatch<ICoreWebView2Environment>>(state);
    auto handler =
        EnvironmentCompleted::make([state, watch](HRESULT error, ICoreWebView2Environment* env) {
          if (state->done)
            return S_OK;
          state->done = true;
          state->error = error;
          if (SUCCEEDED(error) && !state->abandoned)
            state->result = ComRef<ICoreWebView2Environment>::retain(env);
          return S_OK;
        });
    watch.reset();
    auto options = make_environment_options(launch.options);
    HRESULT started = loader->create_environment(launch.browser_folder, launch.user_data_folder,
                                                 options.get(), handler.get());
    handler.reset();  // the runtime's reference alone keeps it now
    auto created = await_creation(started, *state, host);
    if (!created)
      return std::move(created).error();
    if (!*created)
      return false;
    environment = std::move(**created);
  }

  {
    auto state = std::make_shared<Completion<ICoreWebView2Controller>>();
    auto watch = std::make_shared<CompletionWatch<ICoreWebView2Controller>>(state);
    auto handler =
        ControllerCompleted::make([state, watch](HRESULT error, ICoreWebView2Controller* made) {
          if (state->abandoned) {
            // Made for a host that is gone: it is closed at once and never used.
            if (SUCCEEDED(error) && made)
              made->Close();
            return S_OK;
          }
          if (state->done)
            return S_OK;
          state->done = true;
          state->error = error;
          if (SUCCEEDED(error))
            state->result = ComRef<ICoreWebView2Controller>::retain(made);
          return S_OK;
        });
    watch.reset();
    HRESULT started = environment->CreateCoreWebView2Controller(host, handler.get());
    handler.reset();
    auto created = await_creation(started, *state, host);
    if (!created)
      return std::move(created).error();
    if (!*created)
      return false;
    controller = std::move(**created);
  }

  hr = controller->get_CoreWebView2(webview.put());
  if (FAILED(hr) || !webview)
    return creation_error(webview2_error_text(FAILED(hr) ? hr : E_POINTER));
  fit_controller();
  if (FAILED(hr = controller->put_IsVisible(TRUE)))
    return creation_error(webview2_error_text(hr));

  if (auto applied = apply_settings(controller.get(), webview.get(), spec); !applied)
    return creation_error(applied.error().message);

  if (spec.drag_drop_enabled) {
    // The runtime's own refusal covers the drop targets it registers after ours; older
    // runtimes lack it and rely on ours alone.
    ComRef<ICoreWebView2Controller4> controller4;
    hr = controller.query(IID_ICoreWebView2Controller4, controller4);
    if (SUCCEEDED(hr) && controller4)
      hr = controller4->put_AllowExternalDrop(FALSE);
    if (FAILED(hr) && hr != E_NOINTERFACE)
      return creation_error(webview2_error_text(hr));
    if (!drops)
      drops = std::make_unique<FileDropTakeover>(host, launch.on_file_drop);
    check_drops();
    SetTimer(host, kDropCheckTimer, kDropCheckMilliseconds, nullptr);
  }

  // At creation as the record asks; when created again, as the window had it.
  if (first ? spec.focus : GetForegroundWindow() == GetAncestor(host, GA_ROOT))
    focus_webview();

  std::weak_ptr<Core> weak = weak_from_this();
  EventRegistrationToken token{};
  auto close_hook = CloseRequested::make([weak](ICoreWebView2*, IUnknown*) {
    // Only the web view goes; the window stays until its user closes it.
    if (auto alive = weak.lock(); alive && alive->host)
      DestroyWindow(alive->host);
    return S_OK;
  });
  if (FAILED(hr = webview->add_WindowCloseRequested(close_hook.get(), &token)))
    return creation_error(webview2_error_text(hr));
  auto new_window_hook = NewWindowRequested::make(
      [weak](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        if (auto alive = weak.lock(); alive && args)
          alive->new_window_requested(args);
        return S_OK;
      });
  if (FAILED(hr = webview->add_NewWindowRequested(new_window_hook.get(), &token)))
    return creation_error(webview2_error_text(hr));
  if (FAILED(hr = add_navigation_policy(webview.get(), page_request_context(setup))))
    return creation_error(webview2_error_text(hr));
  auto failure_hook = ProcessFailed::make([weak](ICoreWebView2*,
                                                 ICoreWebView2ProcessFailedEventArgs* args) {
    ProcessFailedKind kind = -1;
    if (auto alive = weak.lock(); alive && args && SUCCEEDED(args->get_ProcessFailedKind(&kind)))
      alive->process_failed(kind);
    return S_OK;
  });
  if (FAILED(hr = webview->add_ProcessFailed(failure_hook.get(), &token)))
    return creation_error(webview2_error_text(hr));

  for (const SchemeRegistration& registration : setup.schemes) {
    auto added = add_request_filter(webview.get(), scheme_prefix(registration.scheme, https) + "*");
    if (!added)
      return creation_error(added.error().message);
  }
  auto requests = ResourceRequested::make(
      [weak](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        if (auto alive = weak.lock(); alive && args)
          alive->resource_requested(args);
        return S_OK;
      });
  if (FAILED(hr = webview->add_WebResourceRequested(requests.get(), &token)))
    return creation_error(webview2_error_text(hr));

  auto messages =
      MessageReceived::make([weak](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        if (auto alive = weak.lock(); alive && args)
          alive->message_received(args);
        return S_OK;
      });
  if (FAILED(hr = webview->add_WebMessageReceived(messages.get(), &token)))
    return creation_error(webview2_error_text(hr));

  for (const std::string& script : setup.init_scripts) {
    auto state = std::make_shared<Completion<IUnknown>>();
    auto watch = std::make_shared<CompletionWatch<IUnknown>>(state);
    auto handler = ScriptAdded::make([state, watch](HRESULT error, LPCWSTR) {
      state->done = true;
      state->error = error;
      return S_OK;
    });
    watch.reset();
    std::wstring wide = main_frame_only(script);
    hr = webview->AddScriptToExecuteOnDocumentCreated(wide.c_str(), handler.get());
    handler.reset();
    Wait wait = FAILED(hr) ? Wait::Failed : pump_until(state->done, host);
    if (wait == Wait::Interrupted)
      return false;
    if (wait != Wait::Done || FAILED(state->error) || !webview)
      return creation_error("Failed to initialize the script");
  }

  std::wstring address = utf8_to_utf16(setup.start_url);
  if (FAILED(hr = webview->Navigate(address.c_str())))
    return creation_error(webview2_error_text(hr));
  return true;
}

// Microsoft's guidance: after a browser process failure every web view of its environment is
// gone and must be made again; after a renderer failure the page is gone and a reload brings it
// back; the other kinds need nothing of the host. Recovery never runs inside the runtime's own
// event, and a process that keeps failing is recovered at the pace of `backoff`.
void WebView2Host::Core::process_failed(ProcessFailedKind kind) {
  if (kind != kBrowserProcessExited && kind != kRenderProcessExited)
    return;
  pending.answer_all_unavailable();
  report(kind == kBrowserProcessExited ? "the browser process failed; the web view is made again"
                                       : "the page's renderer failed; the page is reloaded");
  schedule(kind == kBrowserProcessExited ? Recovery::Recreate : Recovery::Reload);
}

void WebView2Host::Core::schedule(Recovery wanted) {
  if (recovery != Recovery::None) {  // one is already on its way
    if (wanted == Recovery::Recreate)
      recovery = wanted;
    return;
  }
  if (!host)
    return;
  recovery = wanted;
  auto delay = backoff.next_delay(RecoveryBackoff::Clock::now());
  SetTimer(host, kRecoveryTimer,
           static_cast<UINT>(std::max<long long>(USER_TIMER_MINIMUM, delay.count())), nullptr);
}

void WebView2Host::Core::recover() {
  Recovery what = std::exchange(recovery, Recovery::None);
  if (!host || what == Recovery::None)
    return;
  if (what == Recovery::Reload && webview) {
    HRESULT hr = webview->Reload();
    if (SUCCEEDED(hr))
      return;
    report("the page could not be reloaded: " + webview2_error_text(hr));
  }
  close_runtime();
  auto started = start(false);
  if (started) {
    last_recovery_failure.clear();
    return;  // made again, or the window went away meanwhile
  }
  // Each try searches for the runtime afresh: one uninstalled (or mid-update) is found again
  // once it is back. Why it failed is said once, not at every try.
  std::string why = started.error().message;
  if (!loader->available_runtime_version())
    why = "no WebView2 runtime is installed now; it is looked for again at each try";
  if (why != last_recovery_failure)
    report("the web view could not be made again: " + why);
  last_recovery_failure = std::move(why);
  close_runtime();
  // Tried again later, as if the new browser had failed at once.
  schedule(Recovery::Recreate);
}

}  // namespace zorvik::webview2
