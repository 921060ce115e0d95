#include "platform/win32/webview2/webview2_host.h"

#include <commctrl.h>
#include <objbase.h>
#include <ole2.h>

#include <utility>
#include <vector>

#include "platform/win32/webview2/hresult_text.h"
#include "platform/win32/webview2/resource_requests.h"
#include "platform/win32/webview2/ui_thread_poster.h"
#include "window/webview_settings.h"

namespace zorvik::webview2 {
namespace {

constexpr wchar_t kHostClass[] = L"Orvane WebView2 Host";
constexpr UINT_PTR kParentSubclassId = 0x57563248;  // "WV2H"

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
using NewWindowRequested = Handler<ICoreWebView2NewWindowRequestedEventHandler,
                                   IID_ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                   ICoreWebView2NewWindowRequestedEventArgs*>;

Error creation_error(std::string cause) {
  return make_error("failed to create webview: " + cause);
}

// The nested loop of creation: take, translate, dispatch, until `done`. A quit request met on
// the way is put back for the outer loop and ends the wait.
bool pump_until(const bool& done) {
  MSG msg;
  while (!done) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    if (got == -1)
      return false;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

template <class T>
struct Completion {
  bool done = false;
  HRESULT error = S_OK;
  ComRef<T> result;
};

// Waits, in the nested loop, for an asynchronous creation that `started` began.
template <class T>
Expected<ComRef<T>> await_creation(HRESULT started, Completion<T>& state) {
  if (FAILED(started))
    return creation_error(webview2_error_text(started));
  if (!pump_until(state.done))
    return creation_error(webview2_error_text(HRESULT_FROM_WIN32(ERROR_CANCELLED)));
  if (FAILED(state.error))
    return creation_error(webview2_error_text(state.error));
  if (!state.result)
    return creation_error(webview2_error_text(E_POINTER));
  return std::move(state.result);
}

bool take_string(HRESULT hr, LPWSTR raw, std::string& out) {
  bool ok = SUCCEEDED(hr) && utf16_to_utf8(raw, out);
  if (raw)
    CoTaskMemFree(raw);
  return ok;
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
  HWND parent = nullptr;
  HWND host = nullptr;
  bool subclassed = false;
  bool drops_taken = false;
  std::unique_ptr<UiThreadPoster> poster;
  ComRef<ICoreWebView2Environment> environment;
  ComRef<ICoreWebView2Controller> controller;
  ComRef<ICoreWebView2> webview;
  WebViewSetup setup;
  bool https = false;
  NewWindowHandler on_new_window;
  std::shared_ptr<ScriptEvaluator> evaluator;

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

  void host_destroyed() {
    if (drops_taken)
      release_file_drops(host);
    drops_taken = false;
    if (controller)
      controller->Close();
    webview.reset();
    controller.reset();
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
        poster->target(), environment,
        ComRef<ICoreWebView2WebResourceRequestedEventArgs>::retain(args), std::move(deferral));
    if (!read) {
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
    if (!on_new_window)
      return;
    NewWindowRequest request;
    LPWSTR raw = nullptr;
    HRESULT hr = args->get_Uri(&raw);
    if (!take_string(hr, raw, request.url))
      return;
    ComRef<ICoreWebView2WindowFeatures> features;
    if (SUCCEEDED(args->get_WindowFeatures(features.put())) && features) {
      BOOL has = FALSE;
      UINT32 a = 0, b = 0;
      if (SUCCEEDED(features->get_HasPosition(&has)) && has && SUCCEEDED(features->get_Left(&a)) &&
          SUCCEEDED(features->get_Top(&b)))
        request.position = POINT{static_cast<LONG>(a), static_cast<LONG>(b)};
      has = FALSE;
      if (SUCCEEDED(features->get_HasSize(&has)) && has && SUCCEEDED(features->get_Width(&a)) &&
          SUCCEEDED(features->get_Height(&b)))
        request.size = SIZE{static_cast<LONG>(a), static_cast<LONG>(b)};
    }
    NewWindowHandler handler = on_new_window;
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
  // Each newer settings interface is asked for once, when a setting first needs it.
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
        if (auto* s4 = version(settings4, IID_ICoreWebView2Settings4))
          hr = s4->put_IsGeneralAutofillEnabled(flag);
        break;
      case S::IsPinchZoomEnabled:
        if (auto* s5 = version(settings5, IID_ICoreWebView2Settings5))
          hr = s5->put_IsPinchZoomEnabled(flag);
        break;
      case S::IsSwipeNavigationEnabled:
        if (auto* s6 = version(settings6, IID_ICoreWebView2Settings6))
          hr = s6->put_IsSwipeNavigationEnabled(flag);
        break;
      case S::IsNonClientRegionSupportEnabled:
        if (auto* s9 = version(settings9, IID_ICoreWebView2Settings9))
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

Expected<std::unique_ptr<WebView2Host>> WebView2Host::create(RuntimeLoader& loader, HWND parent,
                                                             const WindowSpec& spec,
                                                             WebViewSetup setup,
                                                             WebViewLaunch launch) {
  // OLE, not only COM: the drop targets need it. Either way the thread joins an STA.
  HRESULT hr = OleInitialize(nullptr);
  if (FAILED(hr))
    return creation_error(webview2_error_text(hr));

  auto core = std::make_shared<Core>();
  core->parent = parent;
  core->setup = std::move(setup);
  core->https = spec.use_https_scheme;
  core->on_new_window = std::move(launch.on_new_window);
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

  {
    auto state = std::make_shared<Completion<ICoreWebView2Environment>>();
    auto handler =
        EnvironmentCompleted::make([state](HRESULT error, ICoreWebView2Environment* env) {
          state->done = true;
          state->error = error;
          if (SUCCEEDED(error))
            state->result = ComRef<ICoreWebView2Environment>::retain(env);
          return S_OK;
        });
    auto options = make_environment_options(std::move(launch.options));
    auto environment =
        await_creation(loader.create_environment(launch.browser_folder, launch.user_data_folder,
                                                 options.get(), handler.get()),
                       *state);
    if (!environment)
      return std::move(environment).error();
    core->environment = std::move(*environment);
  }

  {
    auto state = std::make_shared<Completion<ICoreWebView2Controller>>();
    auto handler = ControllerCompleted::make([state](HRESULT error, ICoreWebView2Controller* c) {
      state->done = true;
      state->error = error;
      if (SUCCEEDED(error))
        state->result = ComRef<ICoreWebView2Controller>::retain(c);
      return S_OK;
    });
    auto controller = await_creation(
        core->environment->CreateCoreWebView2Controller(core->host, handler.get()), *state);
    if (!controller)
      return std::move(controller).error();
    if (!core->host)
      return creation_error(webview2_error_text(HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE)));
    core->controller = std::move(*controller);
  }

  hr = core->controller->get_CoreWebView2(core->webview.put());
  if (FAILED(hr) || !core->webview)
    return creation_error(webview2_error_text(FAILED(hr) ? hr : E_POINTER));
  core->fit_controller();
  if (FAILED(hr = core->controller->put_IsVisible(TRUE)))
    return creation_error(webview2_error_text(hr));

  if (auto applied = apply_settings(core->controller.get(), core->webview.get(), spec); !applied)
    return creation_error(applied.error().message);

  if (spec.drag_drop_enabled) {
    take_over_file_drops(core->host, std::move(launch.on_file_drop));
    core->drops_taken = true;
  }

  std::weak_ptr<Core> weak = core;
  EventRegistrationToken token{};
  auto close_hook = CloseRequested::make([weak](ICoreWebView2*, IUnknown*) {
    // Only the web view goes; the window stays until its user closes it.
    if (auto alive = weak.lock(); alive && alive->host)
      DestroyWindow(alive->host);
    return S_OK;
  });
  if (FAILED(hr = core->webview->add_WindowCloseRequested(close_hook.get(), &token)))
    return creation_error(webview2_error_text(hr));
  auto new_window_hook = NewWindowRequested::make(
      [weak](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        if (auto alive = weak.lock(); alive && args)
          alive->new_window_requested(args);
        return S_OK;
      });
  if (FAILED(hr = core->webview->add_NewWindowRequested(new_window_hook.get(), &token)))
    return creation_error(webview2_error_text(hr));

  for (const SchemeRegistration& registration : core->setup.schemes) {
    auto added = add_request_filter(core->webview.get(),
                                    scheme_prefix(registration.scheme, core->https) + "*");
    if (!added)
      return creation_error(added.error().message);
  }
  auto requests = ResourceRequested::make(
      [weak](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        if (auto alive = weak.lock(); alive && args)
          alive->resource_requested(args);
        return S_OK;
      });
  if (FAILED(hr = core->webview->add_WebResourceRequested(requests.get(), &token)))
    return creation_error(webview2_error_text(hr));

  auto messages =
      MessageReceived::make([weak](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        if (auto alive = weak.lock(); alive && args)
          alive->message_received(args);
        return S_OK;
      });
  if (FAILED(hr = core->webview->add_WebMessageReceived(messages.get(), &token)))
    return creation_error(webview2_error_text(hr));

  for (const std::string& script : core->setup.init_scripts) {
    auto state = std::make_shared<Completion<IUnknown>>();
    auto handler = ScriptAdded::make([state](HRESULT error, LPCWSTR) {
      state->done = true;
      state->error = error;
      return S_OK;
    });
    std::wstring wide = main_frame_only(script);
    hr = core->webview->AddScriptToExecuteOnDocumentCreated(wide.c_str(), handler.get());
    if (FAILED(hr) || !pump_until(state->done) || FAILED(state->error) || !core->webview)
      return creation_error("Failed to initialize the script");
  }

  std::wstring address = utf8_to_utf16(core->setup.start_url);
  if (FAILED(hr = core->webview->Navigate(address.c_str())))
    return creation_error(webview2_error_text(hr));
  return result;
}

}  // namespace zorvik::webview2
