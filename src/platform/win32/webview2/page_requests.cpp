/*
 * Runs the page-request policy over what a web view asks for: main-frame and frame navigations,
 * external scheme launches and new windows. Each request is turned into a PageRequest, judged by
 * decide_page_request, and then either let through or cancelled and handed to carry_out_elsewhere.
 * A new window that is let through opens as a popup: a top-level window with its own controller
 * from the same environment. The popup's window owns its Popup state through GWLP_USERDATA, and
 * the runtime's handlers hold only weak references to it. PendingPopup completes the runtime's
 * deferral exactly once, whether or not a window appears.
 */
#include "platform/win32/webview2/page_requests.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <utility>

#include "common/log/log.h"
#include "platform/win32/webview2/handler_types.h"
#include "platform/win32/webview2/hresult_text.h"
#include "platform/win32/win32_entries.h"
#include "window/popup_placement.h"

namespace zorvik::webview2 {
namespace {

constexpr wchar_t kPopupClass[] = L"Orvane Popup Window";
constexpr INT32 kMoveFocusProgrammatic = 0;

// The runtime's coordinates are unsigned; a page's wildest ones still fit in an int.
LONG coordinate(UINT32 value) {
  // Clamps the value so the cast cannot turn negative: 0xFFFFFFFF becomes INT_MAX, 2147483647,
  // while 640 stays 640.
  return static_cast<LONG>(std::min<UINT32>(value, INT_MAX));
}

}  // namespace

WindowFeatureFacts read_window_features(ICoreWebView2NewWindowRequestedEventArgs* args) {
  WindowFeatureFacts facts;
  ComRef<ICoreWebView2WindowFeatures> features;
  // With no readable features, the facts stay empty and `given` stays false.
  if (FAILED(args->get_WindowFeatures(features.put())) || !features)
    return facts;
  BOOL has = FALSE;
  UINT32 a = 0, b = 0;
  // A position is kept only when HasPosition is true and both Left and Top read; one failed read
  // drops the whole point.
  if (SUCCEEDED(features->get_HasPosition(&has)) && has && SUCCEEDED(features->get_Left(&a)) &&
      SUCCEEDED(features->get_Top(&b)))
    facts.position = POINT{coordinate(a), coordinate(b)};
  has = FALSE;
  if (SUCCEEDED(features->get_HasSize(&has)) && has && SUCCEEDED(features->get_Width(&a)) &&
      SUCCEEDED(features->get_Height(&b)))
    facts.size = SIZE{coordinate(a), coordinate(b)};
  // These start TRUE, so a getter that fails counts as showing that bar rather than as a feature
  // the page asked for.
  BOOL menu = TRUE, status = TRUE, toolbar = TRUE;
  features->get_ShouldDisplayMenuBar(&menu);
  features->get_ShouldDisplayStatus(&status);
  features->get_ShouldDisplayToolbar(&toolbar);
  // `given` is false only when no position, no size and no hidden bar was asked for.
  facts.given = facts.position || facts.size || !menu || !status || !toolbar;
  return facts;
}

namespace {

RECT client_rect(HWND window) {
  RECT rect{};
  // The rectangle stays all zero if GetClientRect fails.
  GetClientRect(window, &rect);
  return rect;
}

// The verdict carried out for a page of `policy`'s, launches through the host's launcher.
bool carry_out_elsewhere(const PagePolicy& policy, const PageVerdict& verdict) {
  return carry_out_elsewhere(verdict,
                             [&policy](const std::string& uri) { policy.launcher->open(uri); });
}

// The policy's verdict on what the runtime reported; a gesture it could not tell counts as none.
PageVerdict decide(const PagePolicy& policy, PageRequest::Kind kind, const std::string& uri,
                   HRESULT gesture_read, BOOL gesture, bool window_features = false) {
  PageRequest request;
  request.kind = kind;
  request.target = uri;
  request.window_features = window_features;
  // The gesture counts only when it was read successfully and is nonzero.
  request.user_gesture = SUCCEEDED(gesture_read) && gesture != FALSE;
  return decide_page_request(request, policy.context);
}

// ---- popups ---------------------------------------------------------------------------------

struct Popup {
  // Set to nullptr on WM_DESTROY; the handlers test it before touching the window.
  HWND window = nullptr;
  ComRef<ICoreWebView2Environment> environment;
  ComRef<ICoreWebView2Controller> controller;
  ComRef<ICoreWebView2> webview;
  PagePolicy policy;
};
using PopupHolder = std::shared_ptr<Popup>;  // owned by the window (GWLP_USERDATA)

Popup* popup_of(HWND window) {
  auto* holder = reinterpret_cast<PopupHolder*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages that arrive before SetWindowLongPtrW in open_popup, or after WM_NCDESTROY, find no
  // popup; every case in popup_message checks for that.
  return holder ? holder->get() : nullptr;
}

LRESULT popup_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  Popup* popup = popup_of(window);
  switch (message) {
    case WM_SIZE:
      if (popup && popup->controller)
        popup->controller->put_Bounds(client_rect(window));
      return 0;
    case WM_SETFOCUS:
      if (popup && popup->controller)
        popup->controller->MoveFocus(kMoveFocusProgrammatic);
      return 0;
    // Closes the controller and drops the web view while the window still exists, and nulls
    // `window` so the weak handlers stop using it.
    case WM_DESTROY:
      if (popup) {
        if (popup->controller)
          popup->controller->Close();
        popup->controller.reset();
        popup->webview.reset();
        popup->window = nullptr;
      }
      return 0;
    case WM_NCDESTROY:
      // The userdata is cleared before the holder is deleted, so any later popup_of finds null.
      // The break then lets DefWindowProcW finish the message.
      if (auto* holder = reinterpret_cast<PopupHolder*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        delete holder;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// The work area of the monitor `opener` is on; the primary monitor's without one.
ScreenRect work_area_of(HWND opener) {
  HMONITOR monitor = opener ? MonitorFromWindow(opener, MONITOR_DEFAULTTONEAREST)
                            : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(monitor, &info))
    return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  const RECT& work = info.rcWork;
  return {work.left, work.top, work.right - work.left, work.bottom - work.top};
}

HWND create_popup_window(const WindowFeatureFacts& facts, HWND opener) {
  if (!register_window_class<popup_message>(module_window_class(kPopupClass)))
    return nullptr;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
  // The page asks for the outer position and the size of the page, the client area.
  RECT frame{0, 0, 0, 0};
  // Inflating an empty rectangle gives the frame's thickness. If it became {-8, -31, 8, 8}, the
  // frame would add 16 by 39 to the content size passed to place_popup.
  AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
  PopupRequest asked;
  if (facts.position)
    asked.position = ScreenPoint{facts.position->x, facts.position->y};
  if (facts.size)
    asked.content = ScreenSize{facts.size->cx, facts.size->cy};
  const PopupPlacement at = place_popup(
      asked, ScreenSize{frame.right - frame.left, frame.bottom - frame.top}, work_area_of(opener));
  // The window has no parent and no WS_VISIBLE: it stays hidden until its web view is ready.
  HWND window = CreateWindowExW(0, kPopupClass, L"", kStyle, at.x, at.y, at.width, at.height,
                                nullptr, nullptr, instance, nullptr);
  if (window && opener) {
    // Only icons the opener actually returns are copied; a zero result leaves the popup's default
    // icon.
    for (WPARAM kind : {WPARAM{ICON_BIG}, WPARAM{ICON_SMALL}})
      if (LRESULT icon = SendMessageW(opener, WM_GETICON, kind, 0))
        SendMessageW(window, WM_SETICON, kind, icon);
  }
  return window;
}

HRESULT attach_popup_hooks(const std::shared_ptr<Popup>& popup, ICoreWebView2* webview) {
  // The handlers hold only a weak reference, so they never keep the popup alive after its window
  // is gone.
  std::weak_ptr<Popup> weak = popup;
  EventRegistrationToken token{};
  auto close = CloseRequested::make([weak](ICoreWebView2*, IUnknown*) {
    if (auto alive = weak.lock(); alive && alive->window)
      DestroyWindow(alive->window);
    return S_OK;
  });
  HRESULT hr = webview->add_WindowCloseRequested(close.get(), &token);
  if (FAILED(hr))
    return hr;
  auto open = NewWindowRequested::make(
      [weak](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        // A new window requested from inside a popup goes through the same policy, with the
        // popup's window as its opener.
        if (auto alive = weak.lock())
          take_new_window_request(alive->environment.get(), alive->policy, alive->window, args);
        return S_OK;
      });
  if (FAILED(hr = webview->add_NewWindowRequested(open.get(), &token)))
    return hr;
  // Failing to read the settings is ignored; the popup opens with the runtime's defaults.
  if (ComRef<ICoreWebView2Settings> settings;
      SUCCEEDED(webview->get_Settings(settings.put())) && settings) {
    settings->put_AreDevToolsEnabled(FALSE);  // as in the main window
    settings->put_IsStatusBarEnabled(FALSE);
  }
  return add_navigation_policy(webview, popup->policy);
}

// The runtime waits for the popup's web view until the deferral is completed; a controller
// completion the runtime drops without calling completes it all the same, with no window.
struct PendingPopup {
  ComRef<ICoreWebView2NewWindowRequestedEventArgs> args;
  ComRef<ICoreWebView2Deferral> deferral;
  std::weak_ptr<Popup> popup;
  bool completed = false;

  // Idempotent through `completed`. With no web view, the request is marked handled and ends with
  // no window.
  void complete(ICoreWebView2* webview) {
    if (completed)
      return;
    completed = true;
    if (webview)
      args->put_NewWindow(webview);
    args->put_Handled(TRUE);
    deferral->Complete();
  }
  ~PendingPopup() {
    // This runs when the last copy of the shared_ptr goes. If the controller completion never ran,
    // it destroys any window that is still open and completes the request with none.
    if (!completed) {
      if (auto alive = popup.lock(); alive && alive->window)
        DestroyWindow(alive->window);
      complete(nullptr);
    }
  }
};

void open_popup(ICoreWebView2Environment* environment, const PagePolicy& policy, HWND opener,
                ICoreWebView2NewWindowRequestedEventArgs* args, const WindowFeatureFacts& facts) {
  auto pending = std::make_shared<PendingPopup>();
  pending->args = ComRef<ICoreWebView2NewWindowRequestedEventArgs>::retain(args);
  HRESULT hr = args->GetDeferral(pending->deferral.put());
  // With no deferral the request is answered at once; setting `completed` keeps the destructor
  // from calling Complete on a null deferral.
  if (FAILED(hr) || !pending->deferral) {
    program_log().say("no popup: " + webview2_error_text(FAILED(hr) ? hr : E_POINTER));
    args->put_Handled(TRUE);
    pending->completed = true;
    return;
  }
  auto popup = std::make_shared<Popup>();
  popup->environment = ComRef<ICoreWebView2Environment>::retain(environment);
  popup->policy = policy;
  popup->window = create_popup_window(facts, opener);
  if (!popup->window) {
    program_log().say("no popup: " + webview2_error_text(HRESULT_FROM_WIN32(GetLastError())));
    return;  // `pending` completes the request with no window
  }
  // The heap PopupHolder is freed in WM_NCDESTROY, so the window keeps the Popup alive until then.
  SetWindowLongPtrW(popup->window, GWLP_USERDATA,
                    reinterpret_cast<LONG_PTR>(new PopupHolder(popup)));
  pending->popup = popup;
  std::weak_ptr<Popup> weak = popup;
  auto done = ControllerCompleted::make([pending, weak](HRESULT error,
                                                        ICoreWebView2Controller* made) {
    auto alive = weak.lock();
    // The window was destroyed while the runtime was still creating the controller.
    if (!alive || !alive->window) {
      if (SUCCEEDED(error) && made)
        made->Close();  // the popup was closed meanwhile
      pending->complete(nullptr);
      return S_OK;
    }
    ComRef<ICoreWebView2> webview;
    // The first failure wins: the runtime's error, then a missing controller (E_POINTER), then
    // get_CoreWebView2's own result.
    HRESULT hr = FAILED(error) ? error : made ? made->get_CoreWebView2(webview.put()) : E_POINTER;
    if (SUCCEEDED(hr) && !webview)
      hr = E_POINTER;
    if (SUCCEEDED(hr)) {
      // The controller is stored before the hooks are attached, so the DestroyWindow below closes
      // it through WM_DESTROY if attaching fails.
      alive->controller = ComRef<ICoreWebView2Controller>::retain(made);
      hr = attach_popup_hooks(alive, webview.get());
    }
    if (FAILED(hr)) {
      program_log().say("no popup: " + webview2_error_text(hr));
      DestroyWindow(alive->window);
      pending->complete(nullptr);
      return S_OK;
    }
    alive->webview = webview;
    // The bounds are set to the client area before the window shows, and the runtime is given the
    // web view only after that.
    alive->controller->put_Bounds(client_rect(alive->window));
    ShowWindow(alive->window, SW_SHOWNORMAL);
    pending->complete(webview.get());
    return S_OK;
  });
  hr = environment->CreateCoreWebView2Controller(popup->window, done.get());
  if (FAILED(hr)) {
    program_log().say("no popup: " + webview2_error_text(hr));
    // WM_DESTROY has already nulled popup->window by the time `pending` is released, so its
    // destructor only completes the request and does not destroy the window again.
    DestroyWindow(popup->window);
  }
}

// Every launch is cancelled first, so the runtime's prompt never shows whatever follows: a
// scheme the runtime would hand to the system reaches it only as the policy's string.
void take_external_launch(const PagePolicy& policy,
                          ICoreWebView2LaunchingExternalUriSchemeEventArgs* args) {
  // The launch is cancelled before anything else, so every return below leaves it cancelled.
  args->put_Cancel(TRUE);
  std::string uri;
  LPWSTR raw = nullptr;
  HRESULT hr = args->get_Uri(&raw);
  // An unreadable address ends here: the launch stays cancelled and nothing is logged.
  if (!take_string(hr, raw, uri))
    return;
  BOOL user = FALSE;
  hr = args->get_IsUserInitiated(&user);
  const PageVerdict verdict = decide(policy, PageRequest::Kind::Navigation, uri, hr, user);
  // What the policy lets a frame load but the runtime can only launch is refused all the same.
  if (!carry_out_elsewhere(policy, verdict))
    program_log().say(refused_request_line(uri));
}

}  // namespace

PagePolicy make_page_policy(const WebViewSetup& setup) {
  // Copies of the policy, including those captured by the handlers below, share this single
  // launcher through the shared_ptr.
  return {page_request_context(setup), std::make_shared<SystemLauncher>()};
}

void take_new_window_request(ICoreWebView2Environment* environment, const PagePolicy& policy,
                             HWND opener, ICoreWebView2NewWindowRequestedEventArgs* args) {
  std::string uri;
  LPWSTR raw = nullptr;
  HRESULT hr = args->get_Uri(&raw);
  // An address that cannot be read closes the request with no window.
  if (!take_string(hr, raw, uri)) {
    args->put_Handled(TRUE);
    return;
  }
  const WindowFeatureFacts facts = read_window_features(args);
  BOOL user = FALSE;
  hr = args->get_IsUserInitiated(&user);
  // The runtime does not tell a link (a middle-click or a Ctrl+click included) from a
  // featureless window.open, and the policy treats them alike.
  const PageVerdict verdict = decide(policy, PageRequest::Kind::Script, uri, hr, user, facts.given);
  // Proceed and OpenInApp both open a popup. Any other verdict closes the request and goes to
  // carry_out_elsewhere, whose result is not used here.
  if (verdict.decision == PageDecision::Proceed || verdict.decision == PageDecision::OpenInApp)
    return open_popup(environment, policy, opener, args, facts);
  args->put_Handled(TRUE);
  carry_out_elsewhere(policy, verdict);
}

bool keep_navigation_out(const PagePolicy& policy, ICoreWebView2NavigationStartingEventArgs* args) {
  std::string uri;
  LPWSTR raw = nullptr;
  HRESULT hr = args->get_Uri(&raw);
  // Returns false, and so lets the navigation go on, when the address cannot be read; it returns
  // true only after cancelling.
  if (!take_string(hr, raw, uri))
    return false;
  BOOL user = FALSE;
  hr = args->get_IsUserInitiated(&user);
  const PageVerdict verdict = decide(policy, PageRequest::Kind::Navigation, uri, hr, user);
  if (verdict.decision == PageDecision::Proceed || verdict.decision == PageDecision::OpenInApp)
    return false;
  args->put_Cancel(TRUE);
  carry_out_elsewhere(policy, verdict);
  return true;
}

HRESULT add_frame_policy(ICoreWebView2* webview, const PagePolicy& policy) {
  auto frames = NavigationStarting::make(
      [policy](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        // Frame navigations get the same check as the main frame.
        if (args)
          keep_navigation_out(policy, args);
        return S_OK;
      });
  EventRegistrationToken token{};
  HRESULT hr = webview->add_FrameNavigationStarting(frames.get(), &token);
  if (FAILED(hr))
    return hr;
  ComRef<ICoreWebView2_18> webview18;
  // Without ICoreWebView2_18 the frame hook alone stays registered and S_OK is returned.
  if (FAILED(webview->QueryInterface(IID_ICoreWebView2_18,
                                     reinterpret_cast<void**>(webview18.put()))) ||
      !webview18)
    return S_OK;  // a runtime before 1.0.1823 raises no such event: its own prompt stays
  auto launches = LaunchingExternalUriScheme::make(
      [policy](ICoreWebView2*, ICoreWebView2LaunchingExternalUriSchemeEventArgs* args) {
        if (args)
          take_external_launch(policy, args);
        return S_OK;
      });
  return webview18->add_LaunchingExternalUriScheme(launches.get(), &token);
}

HRESULT add_navigation_policy(ICoreWebView2* webview, const PagePolicy& policy) {
  auto hook = NavigationStarting::make(
      [policy](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        if (args)
          keep_navigation_out(policy, args);
        return S_OK;
      });
  EventRegistrationToken token{};
  HRESULT hr = webview->add_NavigationStarting(hook.get(), &token);
  if (FAILED(hr))
    return hr;
  // The main-frame hook is registered first; if the frame hooks fail, it stays registered and
  // their error is returned.
  return add_frame_policy(webview, policy);
}

}  // namespace zorvik::webview2
