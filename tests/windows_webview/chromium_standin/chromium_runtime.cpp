// A stand-in for Microsoft's WebView2 runtime whose engine is the Linux Chromium, for tests under
// wine. Built, laid out and registered as the other stand-in is (EmbeddedBrowserWebView.dll in
// EBWebView\x64 of a version folder), so the program's own loader finds and starts it; its
// environment, controllers and web views are carried out by a headless Chromium through the
// DevTools protocol:
//   environment    a browser on the data folder's EBWebView profile, started with the program's
//                  browser arguments; environments on one folder share it
//   controller     a page target; its bounds and zoom are the page's viewport
//   scripts        scripts evaluated on every new document, in order, before the page's own
//   requests       the request filters become the browser's request interception (CORS stays
//                  the browser's), and a response or a completed deferral fulfils the request
//   messages       window.chrome.webview (page_channel.h) and script evaluation
//   failures       a renderer crash and the browser's exit become ProcessFailed
// What Chromium cannot carry (status bar, autofill, swipe, ...) is kept and recorded.
//   ZORVIK_STANDIN_RECORD    record file (standin_com.h)
//   ZORVIK_STANDIN_CHROMIUM  the browser to run, default /usr/bin/chromium
// The controller and the environment are here; the rest of the state in runtime_state.h.
#include <windows.h>

#include <algorithm>
#include <cmath>

#include "page_channel.h"
#include "runtime_state.h"

namespace standin {

// ---- the controller ----

struct ControllerObj : CoreObj {};

// The view window is shown with SW_SHOWNA so that showing it does not take activation from the
// host. The browser itself is headless and draws elsewhere.
HRESULT STDMETHODCALLTYPE controller_put_visible(ControllerObj* self, BOOL visible) {
  Core& core = *self->core;
  if (core.closed)
    return kClosed;
  core.visible = visible;
  record({"controller", "IsVisible", std::to_string(visible)});
  if (core.view)
    ShowWindow(core.view, visible ? SW_SHOWNA : SW_HIDE);
  return S_OK;
}
// The bounds move the host-side view window, and apply_metrics carries them to the page's
// viewport.
HRESULT STDMETHODCALLTYPE controller_put_bounds(ControllerObj* self, RECT bounds) {
  Core& core = *self->core;
  if (core.closed)
    return kClosed;
  core.bounds = bounds;
  if (core.view)
    MoveWindow(core.view, bounds.left, bounds.top, bounds.right - bounds.left,
               bounds.bottom - bounds.top, TRUE);
  core.apply_metrics();
  return S_OK;
}
HRESULT set_zoom(ControllerObj* self, double zoom) {
  Core& core = *self->core;
  if (core.closed)
    return kClosed;
  if (!(zoom > 0))
    return E_INVALIDARG;
  const bool changed = zoom != core.zoom;
  core.zoom = zoom;
  core.apply_metrics();
  if (changed)
    core.controller_events[kZoomFactorChanged].raise(self, nullptr);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_put_zoom(ControllerObj* self, double zoom) {
  return set_zoom(self, zoom);
}
// The bounds are stored first so that the single apply_metrics inside set_zoom sends both bounds
// and zoom to the page. The view window is not moved here.
HRESULT STDMETHODCALLTYPE controller_bounds_and_zoom(ControllerObj* self, RECT bounds,
                                                     double zoom) {
  self->core->bounds = bounds;
  return set_zoom(self, zoom);
}
HRESULT STDMETHODCALLTYPE controller_move_focus(ControllerObj* self, INT32 reason) {
  Core& core = *self->core;
  if (core.closed)
    return kClosed;
  record({"controller", "MoveFocus", std::to_string(reason)});
  if (core.view)
    SetFocus(core.view);
  return S_OK;
}
// One instantiation per controller event. E indexes controller_events, and the vtable filler below
// creates an add/remove pair for each event.
template <ControllerEvent E>
HRESULT STDMETHODCALLTYPE controller_add(ControllerObj* self, void* handler,
                                         EventRegistrationToken* token) {
  return self->core->controller_events[E].add(handler, token);
}
template <ControllerEvent E>
HRESULT STDMETHODCALLTYPE controller_remove(ControllerObj* self, EventRegistrationToken token) {
  return self->core->controller_events[E].remove(token);
}
HRESULT STDMETHODCALLTYPE controller_put_parent(ControllerObj* self, HWND parent) {
  Core& core = *self->core;
  if (core.closed)
    return kClosed;
  core.parent = parent;
  if (core.view)
    SetParent(core.view, parent);
  return S_OK;
}
// Accepted and ignored: the page's viewport follows the bounds, not the window's position on
// screen.
HRESULT STDMETHODCALLTYPE controller_position_changed(ControllerObj*) {
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_close(ControllerObj* self) {
  self->core->close(true);
  return S_OK;
}
// Adds a reference for the caller, as COM getters do. Returns kClosed once the core is closed, or
// when no web view was made.
HRESULT STDMETHODCALLTYPE controller_webview(ControllerObj* self, void** out) {
  Core& core = *self->core;
  if (core.closed || !core.webview)
    return kClosed;
  ++core.webview->refs;
  *out = core.webview;
  return S_OK;
}
// COREWEBVIEW2_COLOR, by value: alpha, red, green, blue.
struct Colour {
  BYTE a, r, g, b;
};
HRESULT STDMETHODCALLTYPE controller_background(ControllerObj* self, Colour* out) {
  // background is kept as a, r, g, b in that order.
  const BYTE* c = self->core->background;
  *out = Colour{c[0], c[1], c[2], c[3]};
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_put_background(ControllerObj* self, Colour colour) {
  Core& core = *self->core;
  if (core.closed)
    return kClosed;
  BYTE* c = core.background;
  c[0] = colour.a;
  c[1] = colour.r;
  c[2] = colour.g;
  c[3] = colour.b;
  record({"setting", "DefaultBackgroundColor",
          std::to_string(colour.a) + "," + std::to_string(colour.r) + "," +
              std::to_string(colour.g) + "," + std::to_string(colour.b)});
  // The alpha is scaled from 0–255 to DevTools' 0–1 (128 gives about 0.502). The reply is not
  // awaited.
  core.call(
      "Emulation.setDefaultBackgroundColorOverride",
      {{"color", {{"r", colour.r}, {"g", colour.g}, {"b", colour.b}, {"a", colour.a / 255.0}}}});
  // Makes view_proc's WM_ERASEBKGND repaint with the new colour.
  if (core.view)
    InvalidateRect(core.view, nullptr, TRUE);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_put_scale(ControllerObj* self, double scale) {
  if (!(scale > 0))
    return E_INVALIDARG;
  self->core->rasterization_scale = scale;
  self->core->apply_metrics();
  // Raised on every valid put, including one with an unchanged value.
  self->core->controller_events[kRasterizationScaleChanged].raise(self, nullptr);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_put_external_drop(ControllerObj* self, BOOL allow) {
  // Chromium has nothing to carry this, so it is only kept and recorded.
  self->core->external_drop = allow;
  record({"controller", "AllowExternalDrop", std::to_string(allow)});
  return S_OK;
}

// Built once. Slots 3 to 37 follow the method order of ICoreWebView2Controller through
// ICoreWebView2Controller4. The event add/remove pairs take their slots from
// kControllerEventSlots, with remove one slot after add.
const VTable& controller_table() {
  static VTable t = [] {
    VTable v(38);
    v.set(3, core_get<&Core::visible>).set(4, controller_put_visible);
    v.set(5, core_get<&Core::bounds>).set(6, controller_put_bounds);
    v.set(7, core_get<&Core::zoom>).set(8, controller_put_zoom);
    v.set(11, controller_bounds_and_zoom).set(12, controller_move_focus);
    // For each event E from 0 to kControllerEventCount − 1, sets add at kControllerEventSlots[E]
    // and remove at the next slot.
    [&]<int... E>(std::integer_sequence<int, E...>) {
      ((v.set(kControllerEventSlots[E], controller_add<static_cast<ControllerEvent>(E)>),
        v.set(kControllerEventSlots[E] + 1, controller_remove<static_cast<ControllerEvent>(E)>)),
       ...);
    }
    (std::make_integer_sequence<int, kControllerEventCount>{});
    v.set(21, core_get<&Core::parent>).set(22, controller_put_parent);
    v.set(23, controller_position_changed).set(24, controller_close).set(25, controller_webview);
    v.set(26, controller_background).set(27, controller_put_background);
    v.set(28, core_get<&Core::rasterization_scale>).set(29, controller_put_scale);
    v.set(30, core_get<&Core::detect_scale_changes>).set(31, core_put<&Core::detect_scale_changes>);
    v.set(34, core_get<&Core::bounds_mode>).set(35, core_put<&Core::bounds_mode>);
    v.set(36, core_get<&Core::external_drop>).set(37, controller_put_external_drop);
    return v;
  }();
  return t;
}

// The page's window under the host: it only shows the default background, since the browser
// draws elsewhere, and hands the page its clicks.
LRESULT CALLBACK view_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Only left and middle button presses and releases go to the page through core->click. Returning
  // 0 keeps DefWindowProc from acting on them.
  if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_MBUTTONDOWN ||
      msg == WM_MBUTTONUP) {
    auto* core = reinterpret_cast<Core*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (core && !core->closed)
      core->click(msg, wp, lp);
    return 0;
  }
  // Fills the client area with the background's r, g, b, ignoring alpha, or with white when no
  // core is attached. Returning 1 tells Windows the background is erased.
  if (msg == WM_ERASEBKGND) {
    auto* core = reinterpret_cast<Core*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    RECT rect;
    GetClientRect(hwnd, &rect);
    const BYTE* c = core ? core->background : nullptr;
    HBRUSH brush = CreateSolidBrush(c ? RGB(c[1], c[2], c[3]) : RGB(255, 255, 255));
    FillRect(reinterpret_cast<HDC>(wp), &rect, brush);
    DeleteObject(brush);
    return 1;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// After the first call, RegisterClassExW fails because the class exists, and the existing
// registration is used. The view starts out covering the parent's client area, and the core
// pointer goes into GWLP_USERDATA for view_proc.
HWND create_view(HWND parent, Core* core) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = view_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = L"Chromium Stand-in Page";
  RegisterClassExW(&wc);
  RECT rect{};
  GetClientRect(parent, &rect);
  HWND view = CreateWindowExW(0, wc.lpszClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, rect.right,
                              rect.bottom, parent, nullptr, wc.hInstance, nullptr);
  if (view)
    SetWindowLongPtrW(view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(core));
  return view;
}

// Sends `steps` to the session in order; `done` gets the first error, or none.
void run_steps(DevTools& tools, const std::string& session,
               std::vector<std::pair<std::string, json>> steps,
               std::function<void(std::string)> done) {
  // Every step is sent at once. done runs from the last step's reply and gets the first error
  // recorded by then. With no steps, done is never called.
  auto failure = std::make_shared<std::string>();
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const bool last = i + 1 == steps.size();
    const std::string method = steps[i].first;
    tools.call(method, steps[i].second, session,
               [failure, last, done, method](const json&, const std::string& error) {
                 if (!error.empty() && failure->empty())
                   *failure = method + ": " + error;
                 if (last)
                   done(*failure);
               });
  }
}

// A chain of DevTools calls: create an about:blank target, attach to it with flatten so its
// session shares the one connection, listen for the session's events, then run the setup steps and
// apply the metrics. At each stage a weak pointer is locked, so a core dropped in the meantime
// ends in fail instead of being kept alive by pending callbacks. fail records why and reports
// E_FAIL.
void Core::begin(std::function<void(HRESULT)> done) {
  std::weak_ptr<Core> weak = weak_from_this();
  auto fail = [done](const std::string& why) {
    record({"controller-failed", why});
    done(E_FAIL);
  };
  devtools().call(
      "Target.createTarget", {{"url", "about:blank"}}, {},
      [weak, done, fail](const json& created, const std::string& error) {
        auto core = weak.lock();
        if (!core || !error.empty())
          return fail("Target.createTarget: " + error);
        core->target = created.value("targetId", std::string());
        core->frames.insert(core->target);
        core->devtools().call(
            "Target.attachToTarget", {{"targetId", core->target}, {"flatten", true}}, {},
            [weak, done, fail](const json& attached, const std::string& error) {
              auto core = weak.lock();
              if (!core || !error.empty())
                return fail("Target.attachToTarget: " + error);
              core->session = attached.value("sessionId", std::string());
              const std::string session = core->session;
              core->devtools().listen(
                  session, [weak, session](const std::string& method, const json& params) {
                    if (auto alive = weak.lock())
                      alive->on_event(session, method, params);
                  });
              // The first bounds are the parent's client area, the same area the view window was
              // given.
              RECT rect{};
              GetClientRect(core->parent, &rect);
              core->bounds = rect;
              // The binding is added before the channel script that calls it. Auto-attach with
              // waitForDebuggerOnStart makes the browser pause each new child target when it
              // starts.
              run_steps(
                  core->devtools(), session,
                  {{"Page.enable", json::object()},
                   {"Runtime.enable", json::object()},
                   {"Network.enable", json::object()},
                   {"Inspector.enable", json::object()},
                   {"Runtime.addBinding", {{"name", binding_name()}}},
                   {"Page.addScriptToEvaluateOnNewDocument",
                    {{"source", page_channel_script(binding_name(), dispatch_name())}}},
                   {"Target.setAutoAttach",
                    {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}}}},
                  [weak, done, fail](const std::string& failure) {
                    auto core = weak.lock();
                    if (!core || !failure.empty())
                      return fail(failure);
                    // The viewport is sized before the controller is handed out.
                    core->apply_metrics();
                    done(S_OK);
                  });
            });
      });
}

// ---- the environment ----

struct EnvironmentObj : Fake {
  // Shared by every environment on the same profile. The browser counts its environments so that
  // it can close when the last one goes.
  std::shared_ptr<Browser> browser;
  EventList version_events;
};

// Checks its arguments, creates the core and its view at once, and returns S_OK. The handler is
// answered later, when begin completes, and its reference is held until then.
HRESULT STDMETHODCALLTYPE environment_create_controller(EnvironmentObj* self, HWND parent,
                                                        void* handler) {
  if (handler == nullptr)
    return E_POINTER;
  if (!IsWindow(parent))
    return HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE);
  std::shared_ptr<Browser> browser = self->browser;
  if (!browser->devtools || !browser->devtools->alive())
    return kClosed;
  auto core = std::make_shared<Core>();
  core->browser = browser;
  core->parent = parent;
  core->view = create_view(parent, core.get());
  browser->cores.push_back(core);
  wchar_t cls[128] = L"";
  GetClassNameW(parent, cls, 128);
  record({"create-controller", narrow(cls)});
  add_ref(handler);
  core->begin([core, handler](HRESULT hr) {
    // On failure the core is marked closed and its view destroyed, and the handler gets the error
    // with a null controller.
    if (FAILED(hr)) {
      core->closed = true;
      if (core->view)
        DestroyWindow(std::exchange(core->view, nullptr));
      call_slot(handler, 3, hr, static_cast<void*>(nullptr));
      release(handler);
      return;
    }
    // The web view answers ICoreWebView2, the chain of later interfaces, and ICoreWebView2_22.
    std::vector<GUID> webview_iids = {kIidWebView};
    webview_iids.insert(webview_iids.end(), std::begin(kIidWebViewChain),
                        std::end(kIidWebViewChain));
    webview_iids.push_back(kIidWebView22);
    auto* webview = make_fake<WebViewObj>(webview_table(), "ICoreWebView2", webview_iids);
    webview->core = core;
    core->webview = webview;  // the core's reference
    auto* controller = make_fake<ControllerObj>(
        controller_table(), "ICoreWebView2Controller",
        {kIidController, kIidController2, kIidController3, kIidController4});
    controller->core = core;
    core->controller = controller;
    call_slot(handler, 3, S_OK, static_cast<void*>(controller));
    // Drops the creation reference only after the handler has had its chance to take its own.
    fake_release(controller);
    release(handler);
  });
  return S_OK;
}

HRESULT STDMETHODCALLTYPE environment_create_response(EnvironmentObj*, IStream* content, int status,
                                                      LPCWSTR reason, LPCWSTR headers, void** out) {
  ResponseObj* response = make_response();
  response_put_content(response, content);
  response->status = status;
  // A null reason or null headers become empty strings.
  response->reason = reason ? narrow(reason) : std::string();
  response->headers = headers ? narrow(headers) : std::string();
  *out = response;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE environment_version(EnvironmentObj*, LPWSTR* out) {
  std::string folder = runtime_folder();
  *out = co_string(folder.substr(folder.find_last_of('\\') + 1));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE environment_add_version(EnvironmentObj* self, void* handler,
                                                  EventRegistrationToken* token) {
  return self->version_events.add(handler, token);
}
HRESULT STDMETHODCALLTYPE environment_remove_version(EnvironmentObj* self,
                                                     EventRegistrationToken token) {
  return self->version_events.remove(token);
}

// The table is built once. Each environment raises browser->environments by one.
EnvironmentObj* make_environment(std::shared_ptr<Browser> browser) {
  static VTable table = VTable(8)
                            .set(3, environment_create_controller)
                            .set(4, environment_create_response)
                            .set(5, environment_version)
                            .set(6, environment_add_version)
                            .set(7, environment_remove_version);
  auto* environment =
      make_fake<EnvironmentObj>(table, "ICoreWebView2Environment", {kIidEnvironment});
  ++browser->environments;
  environment->browser = std::move(browser);
  environment->destroy = [](Fake* f) {
    auto* e = static_cast<EnvironmentObj*>(f);
    e->version_events.clear();
    // The browser is moved out before delete so that it outlives the object. It can then be
    // counted down and closed if no environment uses it.
    std::shared_ptr<Browser> browser = std::move(e->browser);
    delete e;
    --browser->environments;
    browser->close_when_unused();
  };
  return environment;
}

// Calls an options getter slot that returns a CoTaskMem string and frees that string. Returns
// empty on failure or on null.
std::string take_option(void* options, int slot) {
  LPWSTR value = nullptr;
  if (FAILED(call_slot(options, slot, &value)) || value == nullptr)
    return {};
  std::string text = narrow(value);
  CoTaskMemFree(value);
  return text;
}

// Switches the runtime keeps for itself, as WebView2 ignores them in the program's arguments.
bool runtime_switch(const std::string& argument) {
  // Matches a bare switch or one with "=". For example, --headless and --user-data-dir=x are
  // dropped, but --headless-mode is kept.
  for (const char* own : {"--user-data-dir", "--remote-debugging-port", "--remote-debugging-pipe",
                          "--remote-debugging-address", "--headless"})
    if (argument == own || argument.rfind(std::string(own) + "=", 0) == 0)
      return true;
  // Words that are not switches, such as a URL, are dropped as well.
  return argument.rfind("--", 0) != 0;  // not a switch at all
}

std::wstring default_data_folder() {
  wchar_t path[MAX_PATH] = L"";
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  // For C:\app\prog.exe this gives C:\app\prog.exe.WebView2.
  return std::wstring(path) + L".WebView2";
}

std::wstring lower(std::wstring text) {
  // Profile keys are compared in lower case, as Windows paths ignore case, so C:\Data and c:\data
  // share a browser.
  CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

// Starts the browser of `browser` and tells the environments waiting for it.
void start_browser(std::shared_ptr<Browser> browser, ChromiumLaunch launch) {
  DevTools::start(launch, [browser](std::shared_ptr<DevTools> devtools, std::string error) {
    // The map entry is erased only if it is still this browser, since a newer browser may hold the
    // same key. Every waiting environment then fails.
    if (!devtools) {
      std::fprintf(stderr, "chromium stand-in: %s\n", error.c_str());
      record({"browser-failed", error});
      if (auto it = browsers().find(browser->key); it != browsers().end() && it->second == browser)
        browsers().erase(it);
      for (auto& wait : std::exchange(browser->waiting, {}))
        wait(E_FAIL);
      return;
    }
    record({"chromium", devtools->process().command_line});
    browser->devtools = devtools;
    std::weak_ptr<Browser> weak = browser;
    // Handlers hold only weak pointers, so the DevTools connection does not keep the Browser
    // alive.
    devtools->on_exit([weak] {
      if (auto alive = weak.lock())
        alive->exited();
    });
    devtools->listen({}, [weak](const std::string& method, const json& params) {
      if (auto alive = weak.lock())
        alive->on_event(method, params);
    });
    devtools->call("Browser.getVersion", json::object(), {},
                   [weak](const json& version, const std::string&) {
                     if (auto alive = weak.lock())
                       alive->user_agent = version.value("userAgent", std::string());
                   });
    // The browser counts as ready only once this reply arrives. The reply also answers every
    // waiting environment.
    devtools->call("Target.setDiscoverTargets", {{"discover", true}}, {},
                   [weak](const json&, const std::string& error) {
                     auto alive = weak.lock();
                     if (!alive)
                       return;
                     alive->ready = error.empty();
                     for (auto& wait : std::exchange(alive->waiting, {}))
                       wait(error.empty() ? S_OK : E_FAIL);
                   });
  });
}

}  // namespace standin

using namespace standin;

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(bool check_running_instance, int runtime_type,
                                                PCWSTR user_data_folder, void* options,
                                                void* handler) {
  // The environment and its options are recorded even when the thread is not STA, before the call
  // fails with CO_E_NOTINITIALIZED.
  if (handler == nullptr)
    return E_POINTER;
  APTTYPE type{};
  APTTYPEQUALIFIER qualifier{};
  const bool sta = SUCCEEDED(CoGetApartmentType(&type, &qualifier)) &&
                   (type == APTTYPE_STA || type == APTTYPE_MAINSTA);
  // A null or empty folder falls back to the default beside the executable.
  std::wstring folder = user_data_folder && *user_data_folder ? std::wstring(user_data_folder)
                                                              : default_data_folder();
  record({"environment", runtime_folder(), narrow(folder.c_str()), sta ? "sta" : "not-sta",
          "type=" + std::to_string(runtime_type),
          check_running_instance ? "check-running" : "no-check"});
  ChromiumLaunch launch;
  launch.profile = folder + L"\\EBWebView";
  if (options) {
    // Slots 3, 5 and 7 are read as AdditionalBrowserArguments, Language and
    // TargetCompatibleBrowserVersion, as the records name them.
    std::string arguments = take_option(options, 3);
    launch.language = take_option(options, 5);
    record({"option", "AdditionalBrowserArguments", arguments});
    record({"option", "Language", launch.language});
    record({"option", "TargetCompatibleBrowserVersion", take_option(options, 7)});
    for (const std::string& argument : split_arguments(widen(arguments)))
      if (!runtime_switch(argument))
        launch.switches.push_back(argument);
  }
  if (!sta)
    return CO_E_NOTINITIALIZED;
  ui_thread_begins();

  // The handler is held until complete runs. complete hands over a new environment, or the
  // failure, and then drops both references.
  add_ref(handler);
  auto complete = [handler](std::shared_ptr<Browser> browser, HRESULT hr) {
    if (FAILED(hr)) {
      call_slot(handler, 3, hr, static_cast<void*>(nullptr));
    } else {
      EnvironmentObj* environment = make_environment(std::move(browser));
      call_slot(handler, 3, S_OK, static_cast<void*>(environment));
      fake_release(environment);
    }
    release(handler);
  };
  const std::wstring key = lower(launch.profile);
  auto& all = browsers();
  if (auto it = all.find(key); it != all.end()) {
    // An environment on a folder whose browser runs shares that browser.
    std::shared_ptr<Browser> browser = it->second;
    // For a ready browser, completion is posted to the UI thread, so the handler runs after this
    // call has returned. Otherwise it is queued until the browser is ready.
    if (browser->ready)
      post_to_ui([browser, complete] { complete(browser, S_OK); });
    else
      browser->waiting.push_back([browser, complete](HRESULT hr) { complete(browser, hr); });
    return S_OK;
  }
  auto browser = std::make_shared<Browser>();
  browser->key = key;
  // The browser is registered before it starts, so a second call during startup shares it.
  all[key] = browser;
  browser->waiting.push_back([browser, complete](HRESULT hr) { complete(browser, hr); });
  // A browser still closing on the folder holds its profile: the new one starts after it.
  for (const auto& old : closing_browsers())
    if (old->key == key) {
      // launch is captured by value, since the start happens only after the old browser exits.
      old->after_exit.push_back([browser, launch] { start_browser(browser, launch); });
      return S_OK;
    }
  start_browser(browser, launch);
  return S_OK;
}
