/*
 * Hosts one WebView2 runtime in a child window laid over a shell window. `create` builds a shared
 * `Core`, makes the host child window whose user data points at it, subclasses the parent so its
 * size, activation and destruction reach the `Core`, and then `start` awaits the environment and
 * controller, applies settings, hooks events and navigates. After that, window messages and timers
 * drive the `Core`, and destroying the host window tears the runtime down through
 * `host_destroyed`. The runtime and watcher callbacks made here hold only weak references to the
 * `Core`, so they do nothing once it is gone.
 */
#include "platform/win32/webview2/webview2_host.h"
#include "platform/win32/webview2/handler_types.h"

#include <commctrl.h>
#include <ole2.h>

#include <utility>

#include "common/log/log.h"
#include "common/system/windows_text.h"
#include "platform/win32/webview2/await_completion.h"
#include "platform/win32/webview2/host_core.h"
#include "platform/win32/webview2/hresult_text.h"
#include "platform/win32/win32_entries.h"
#include "window/init_scripts.h"

namespace zorvik::webview2 {
namespace {

constexpr wchar_t kHostClass[] = L"Orvane WebView2 Host";
// Used both to subclass the parent here and to remove that subclass again, in the destructor or on
// the parent's WM_NCDESTROY.
constexpr UINT_PTR kParentSubclassId = 0x57563248;  // "WV2H"
// How often the runtime's windows are looked over for new ones to take drops from. Its windows
// live in another process and announce nothing to ours; a handful of windows is cheap to list.
constexpr UINT kDropCheckMilliseconds = 500;

// If GetClientRect fails, the rect stays all zero, so callers size to 0 by 0 instead of using
// garbage.
RECT client_rect(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  return rect;
}

// Made for a host that is gone: closed at once and never used.
void close_unused(ICoreWebView2Controller* controller) {
  controller->Close();
}

// The `Core` pointer arrives through GWLP_USERDATA only after CreateWindowExW returns, so messages
// sent during creation see null and are swallowed or defaulted without touching it.
LRESULT host_procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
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
      if (core)
        core->timer(wp);
      return 0;
    case WM_DESTROY:
      if (core) {
        // Cleared before teardown so messages sent while the runtime closes no longer reach a
        // `Core` that is being emptied.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        core->host_destroyed();
      }
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

// The default handling runs first, so the parent already has its new client size when the host is
// refitted and focus is moved.
LRESULT parent_procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR data) {
  auto* core = reinterpret_cast<WebView2Host::Core*>(data);
  LRESULT result = DefSubclassProc(hwnd, msg, wp, lp);
  if (msg == WM_SIZE) {
    // Moving the host sends it WM_SIZE, which in turn fits the controller to it; the resize kind
    // in `wp`, such as minimised, then goes to `parent_resized`.
    core->fit_to_parent();
    core->parent_resized(wp);
  } else if (msg == WM_ACTIVATE && LOWORD(wp) != WA_INACTIVE && HIWORD(wp) == 0) {
    core->focus_webview();  // after the default handling, which gives the focus to `hwnd`
  } else if (msg == WM_NCDESTROY) {
    // The parent is dying, so the subclass is removed here and `parent` is cleared; the destructor
    // then skips a second removal on a dead window.
    remove_subclass<parent_procedure>(hwnd, id);
    core->subclassed = false;
    core->parent = nullptr;
  }
  return result;
}

// Returns null if the class cannot be registered or the window cannot be made; the caller then
// reads GetLastError for the message.
HWND create_host_window(HWND parent, WebView2Host::Core* core) {
  if (!register_window_class<host_procedure>(module_window_class(kHostClass)))
    return nullptr;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  RECT rect = client_rect(parent);
  HWND host = CreateWindowExW(0, kHostClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                              rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                              instance, nullptr);
  if (host)
    SetWindowLongPtrW(host, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(core));
  return host;
}

}  // namespace

// Copies the request's environment choices into the wide strings the loader takes; the folders
// stay unset unless the request names them.
WebViewLaunch launch_for(const WebViewRequest& request) {
  const WebViewEnvironmentOptions& environment = request.environment;
  WebViewLaunch launch;
  launch.options.additional_browser_arguments = widen(environment.browser_arguments);
  // A language the system cannot name is left to the runtime.
  if (!environment.language.empty())
    launch.options.language = widen(environment.language);
  launch.options.target_compatible_browser_version = widen(environment.target_compatible_version);
  if (environment.browser_folder)
    launch.browser_folder = widen(*environment.browser_folder);
  if (environment.user_data_folder)
    launch.user_data_folder = widen(*environment.user_data_folder);
  return launch;
}

WebView2Host::Core::~Core() = default;

// Does nothing once either window is gone, e.g. after the parent's WM_NCDESTROY cleared `parent`.
void WebView2Host::Core::fit_to_parent() {
  if (host && parent) {
    RECT rect = client_rect(parent);
    MoveWindow(host, 0, 0, rect.right - rect.left, rect.bottom - rect.top, TRUE);
  }
}

void WebView2Host::Core::fit_controller() {
  if (controller && host)
    controller->put_Bounds(client_rect(host));
}

// The runtime does not take keyboard focus by itself when its host or window gets it.
void WebView2Host::Core::focus_webview() {
  if (controller && host)
    controller->MoveFocus(kMoveFocusProgrammatic);
}

// A window that refuses our target is no failure: a window of the runtime's browser process may
// (wine always refuses another process's window), and put_AllowExternalDrop(FALSE) keeps files
// dropped there out of the page all the same. Said once per change, not every round.
void WebView2Host::Core::check_drops() {
  if (!drops || !controller)
    return;
  HRESULT hr = drops->take_over();
  // With the 500 ms timer, a window that keeps refusing logs once: the same failing code is
  // skipped, and a success stores S_OK, so a later failure is logged again.
  if (FAILED(hr) && hr != last_drop_error)
    report("a window of the web view keeps its own drop target: " + webview2_error_text(hr));
  last_drop_error = hr;
}

void WebView2Host::Core::report(const std::string& text) const {
  program_log().say("web view " + request.setup.label + ": " + text);
}

// Steps run in order: full screen is left and drops released while the controller still exists,
// and only then are the references dropped. `drops`, watchers and `host` survive, which lets
// `start` run again and reuse the same drop takeover.
void WebView2Host::Core::close_runtime() {
  leave_page_full_screen();
  if (host)
    KillTimer(host, kDropCheckTimer);
  if (drops)
    drops->release();
  if (controller)
    controller->Close();
  started_navigations.clear();
  webview.reset();
  controller.reset();
  environment.reset();
}

void WebView2Host::Core::host_destroyed() {
  close_runtime();
  // Beyond `close_runtime`, the pieces tied to the host window itself are dropped, since a gone
  // host cannot be restarted.
  drops.reset();
  network.reset();
  resume.reset();
  host = nullptr;
  // `create` always sets `presence`, so this dereference holds for any `Core` made there.
  request.setup.presence->mark_gone();
}

void WebView2Host::Core::timer(UINT_PTR id) {
  if (id == kDropCheckTimer) {
    check_drops();
  } else if (id == kRecoveryTimer) {
    // SetTimer repeats, so each one-shot timer is killed before acting; only the drop check keeps
    // repeating.
    KillTimer(host, kRecoveryTimer);
    recover();
  } else if (id == kRetryTimer) {
    KillTimer(host, kRetryTimer);
    if (loads)
      loads->retry_due();
  } else if (id == kQuietTimer) {
    KillTimer(host, kQuietTimer);
    if (quiet)
      quiet->check_due(QuietWhileMinimised::Clock::now());
  }
}

WebView2Host::WebView2Host(std::shared_ptr<Core> core) : core_(std::move(core)) {}

WebView2Host::~WebView2Host() {
  // DestroyWindow sends WM_DESTROY, which runs `host_destroyed` and nulls `core_->host`.
  if (core_->host) {
    HWND host = core_->host;
    DestroyWindow(host);  // runs host_destroyed
  }
  // Skipped when the parent already died and its WM_NCDESTROY handling removed the subclass.
  if (core_->subclassed && core_->parent)
    remove_subclass<parent_procedure>(core_->parent, kParentSubclassId);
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
                                                             WebViewRequest request,
                                                             WebViewLaunch launch) {
  // OLE, not only COM: the drop targets need it. Either way the thread joins an STA.
  HRESULT hr = OleInitialize(nullptr);
  if (FAILED(hr))
    return make_error(webview2_error_text(hr));

  auto core = std::make_shared<Core>();
  core->loader = &loader;
  core->parent = parent;
  core->request = std::move(request);
  // A default presence makes `mark_gone` in `host_destroyed` always have a target.
  if (!core->request.setup.presence)
    core->request.setup.presence = std::make_shared<WebViewPresence>();
  core->launch = std::move(launch);
  core->page_policy = make_page_policy(core->request.setup);
  core->poster = UiThreadPoster::create();
  if (!core->poster)
    return make_error(webview2_error_text(HRESULT_FROM_WIN32(GetLastError())));
  core->evaluator = make_reply_evaluator(core, core->poster->target());
  core->loads = std::make_unique<PageLoads>(core->request.hosted, *core, core->request.access,
                                            core->launch.on_page_loaded);
  if (core->request.quiet_while_minimised)
    core->quiet = std::make_unique<QuietWhileMinimised>(*core);
  core->host = create_host_window(parent, core.get());
  if (!core->host)
    return make_error(webview2_error_text(HRESULT_FROM_WIN32(GetLastError())));
  // From here on the host object undoes what was made if a later step fails.
  std::unique_ptr<WebView2Host> result(new WebView2Host(core));
  core->subclassed = subclass_window<parent_procedure>(parent, kParentSubclassId,
                                                       reinterpret_cast<DWORD_PTR>(core.get()));
  auto started = core->start(true);
  if (!started)
    return std::move(started).error();
  // An interrupted start yields an empty pointer, which the factory reports as the window having
  // closed.
  if (!*started)
    return std::unique_ptr<WebView2Host>();
  if (core->quiet)
    core->quiet->webview_made();  // the window may have been minimised while it was made
  std::weak_ptr<Core> weak = core;
  core->network = NetworkWatch::start(core->poster->target(), [weak](bool available) {
    if (auto alive = weak.lock(); alive && alive->loads)
      alive->loads->network_changed(available);
  });
  core->resume = ResumeWatch::start([weak] {
    if (auto alive = weak.lock(); alive && alive->loads)
      alive->loads->system_resumed();
  });
  return result;
}

// `first` is true only for the initial creation; later calls rebuild the runtime inside the
// existing host. It returns false when a wait is interrupted, which `create` treats as the window
// closing rather than as an error.
Expected<bool> WebView2Host::Core::start(bool first) {
  auto made_environment =
      await_completion<EnvironmentCompleted, ICoreWebView2Environment>(host, [&](auto* handler) {
        auto options = make_environment_options(launch.options);
        return loader->create_environment(launch.browser_folder, launch.user_data_folder,
                                          options.get(), handler);
      });
  if (made_environment.interrupted)
    return false;
  // A success code with no object is reported as E_POINTER so the error text still says something.
  if (FAILED(made_environment.error) || !made_environment.result)
    return make_error(
        webview2_error_text(FAILED(made_environment.error) ? made_environment.error : E_POINTER));
  environment = std::move(made_environment.result);

  auto made_controller = await_completion<ControllerCompleted, ICoreWebView2Controller>(
      host, [&](auto* handler) { return environment->CreateCoreWebView2Controller(host, handler); },
      close_unused);
  if (made_controller.interrupted)
    return false;
  if (FAILED(made_controller.error) || !made_controller.result)
    return make_error(
        webview2_error_text(FAILED(made_controller.error) ? made_controller.error : E_POINTER));
  controller = std::move(made_controller.result);

  HRESULT hr = controller->get_CoreWebView2(webview.put());
  if (FAILED(hr) || !webview)
    return make_error(webview2_error_text(FAILED(hr) ? hr : E_POINTER));
  // Bounds are set before the web view is shown so it never shows at the wrong size.
  fit_controller();
  if (FAILED(hr = controller->put_IsVisible(TRUE)))
    return make_error(webview2_error_text(hr));

  if (auto applied = apply_settings(controller.get(), webview.get(), request.settings); !applied)
    return applied.error();

  if (request.file_drops_to_shell) {
    // The runtime's own refusal covers the drop targets it registers after ours; older
    // runtimes lack it and rely on ours alone.
    ComRef<ICoreWebView2Controller4> controller4;
    hr = controller.query(IID_ICoreWebView2Controller4, controller4);
    if (SUCCEEDED(hr) && controller4)
      hr = controller4->put_AllowExternalDrop(FALSE);
    // E_NOINTERFACE means an older runtime; that is tolerated, and the drop takeover below works
    // alone.
    if (FAILED(hr) && hr != E_NOINTERFACE)
      return make_error(webview2_error_text(hr));
    // Kept across restarts, so a second `start` reuses the same takeover and only re-registers its
    // windows.
    if (!drops)
      drops = std::make_unique<FileDropTakeover>(host, launch.on_file_drop);
    check_drops();
    SetTimer(host, kDropCheckTimer, kDropCheckMilliseconds, nullptr);
  }

  // At creation as the record asks; when created again, as the window had it.
  if (first ? request.focus : GetForegroundWindow() == GetAncestor(host, GA_ROOT))
    focus_webview();

  std::weak_ptr<Core> weak = weak_from_this();
  EventRegistrationToken token{};
  // Destroying the host runs `host_destroyed` through WM_DESTROY; the parent and its subclass
  // stay.
  auto close_hook = CloseRequested::make([weak](ICoreWebView2*, IUnknown*) {
    // Only the web view goes; the window stays until its user closes it.
    if (auto alive = weak.lock(); alive && alive->host)
      DestroyWindow(alive->host);
    return S_OK;
  });
  if (FAILED(hr = webview->add_WindowCloseRequested(close_hook.get(), &token)))
    return make_error(webview2_error_text(hr));
  auto failure_hook =
      ProcessFailed::make([weak](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
        auto alive = weak.lock();
        ProcessFailure failure;
        // Without the failure kind there is nothing to report; reason, exit code and description
        // come from the newer args interface and stay at their defaults when it is missing.
        if (!alive || !args || FAILED(args->get_ProcessFailedKind(&failure.kind)))
          return S_OK;
        ComRef<ICoreWebView2ProcessFailedEventArgs2> more;
        if (SUCCEEDED(args->QueryInterface(IID_ICoreWebView2ProcessFailedEventArgs2,
                                           reinterpret_cast<void**>(more.put()))) &&
            more) {
          ProcessFailedReason reason = 0;
          if (SUCCEEDED(more->get_Reason(&reason)))
            failure.reason = reason;
          int exit_code = 0;
          if (SUCCEEDED(more->get_ExitCode(&exit_code)))
            failure.exit_code = exit_code;
          LPWSTR raw = nullptr;
          HRESULT hr = more->get_ProcessDescription(&raw);
          if (!take_string(hr, raw, failure.description))
            failure.description.clear();
        }
        alive->process_failed(failure);
        return S_OK;
      });
  if (FAILED(hr = webview->add_ProcessFailed(failure_hook.get(), &token)))
    return make_error(webview2_error_text(hr));
  if (auto watched = watch_navigations(); !watched)
    return watched.error();
  if (auto routed = route_page_calls(); !routed)
    return routed.error();
  if (auto watched = watch_window_states(); !watched)
    return watched.error();

  // Each script is awaited in turn so they are all registered in request order before the first
  // document is created.
  for (const std::string& script : request.setup.init_scripts) {
    const std::wstring wide = widen(main_frame_only(script));
    auto added = await_completion<ScriptAdded, IUnknown>(host, [&](auto* handler) {
      return webview->AddScriptToExecuteOnDocumentCreated(wide.c_str(), handler);
    });
    if (added.interrupted)
      return false;
    if (FAILED(added.error) || !webview)
      return make_error("Failed to initialize the script");
  }

  // Navigation comes last so the hooks, routes and scripts above are in place for the start page.
  if (FAILED(hr = webview->Navigate(widen(request.setup.start_url).c_str())))
    return make_error(webview2_error_text(hr));
  return true;
}

}  // namespace zorvik::webview2
