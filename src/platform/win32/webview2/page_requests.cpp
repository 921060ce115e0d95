#include "platform/win32/webview2/page_requests.h"

#include <shellapi.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/log/log.h"
#include "common/system/windows_text.h"
#include "platform/win32/webview2/handler_types.h"
#include "platform/win32/webview2/hresult_text.h"
#include "platform/win32/win32_entries.h"

namespace zorvik::webview2 {
namespace {

constexpr wchar_t kPopupClass[] = L"Orvane Popup Window";
constexpr int kPopupWidth = 800, kPopupHeight = 600;  // when the page gives no size
constexpr INT32 kMoveFocusProgrammatic = 0;

}  // namespace

WindowFeatureFacts read_window_features(ICoreWebView2NewWindowRequestedEventArgs* args) {
  WindowFeatureFacts facts;
  ComRef<ICoreWebView2WindowFeatures> features;
  if (FAILED(args->get_WindowFeatures(features.put())) || !features)
    return facts;
  BOOL has = FALSE;
  UINT32 a = 0, b = 0;
  if (SUCCEEDED(features->get_HasPosition(&has)) && has && SUCCEEDED(features->get_Left(&a)) &&
      SUCCEEDED(features->get_Top(&b)))
    facts.position = POINT{static_cast<LONG>(a), static_cast<LONG>(b)};
  has = FALSE;
  if (SUCCEEDED(features->get_HasSize(&has)) && has && SUCCEEDED(features->get_Width(&a)) &&
      SUCCEEDED(features->get_Height(&b)))
    facts.size = SIZE{static_cast<LONG>(a), static_cast<LONG>(b)};
  BOOL menu = TRUE, status = TRUE, toolbar = TRUE;
  features->get_ShouldDisplayMenuBar(&menu);
  features->get_ShouldDisplayStatus(&status);
  features->get_ShouldDisplayToolbar(&toolbar);
  facts.given = facts.position || facts.size || !menu || !status || !toolbar;
  return facts;
}

namespace {

RECT client_rect(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  return rect;
}

void say_refused(const std::string& uri) {
  program_log().say(refused_request_line(uri));
}

// ---- popups ---------------------------------------------------------------------------------

struct Popup {
  HWND window = nullptr;
  ComRef<ICoreWebView2Environment> environment;
  ComRef<ICoreWebView2Controller> controller;
  ComRef<ICoreWebView2> webview;
  PageRequestContext context;
};
using PopupHolder = std::shared_ptr<Popup>;  // owned by the window (GWLP_USERDATA)

Popup* popup_of(HWND window) {
  auto* holder = reinterpret_cast<PopupHolder*>(GetWindowLongPtrW(window, GWLP_USERDATA));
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

HWND create_popup_window(const WindowFeatureFacts& facts, HWND icon_source) {
  if (!register_window_class<popup_message>(module_window_class(kPopupClass)))
    return nullptr;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
  // The page asks for the size of the page, the client area.
  RECT outer{0, 0, facts.size ? facts.size->cx : kPopupWidth,
             facts.size ? facts.size->cy : kPopupHeight};
  AdjustWindowRectEx(&outer, kStyle, FALSE, 0);
  const int x = facts.position ? static_cast<int>(facts.position->x) : CW_USEDEFAULT;
  const int y = facts.position ? static_cast<int>(facts.position->y) : CW_USEDEFAULT;
  HWND window = CreateWindowExW(0, kPopupClass, L"", kStyle, x, y, outer.right - outer.left,
                                outer.bottom - outer.top, nullptr, nullptr, instance, nullptr);
  if (window && icon_source) {
    for (WPARAM kind : {WPARAM{ICON_BIG}, WPARAM{ICON_SMALL}})
      if (LRESULT icon = SendMessageW(icon_source, WM_GETICON, kind, 0))
        SendMessageW(window, WM_SETICON, kind, icon);
  }
  return window;
}

HRESULT attach_popup_hooks(const std::shared_ptr<Popup>& popup, ICoreWebView2* webview) {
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
        if (auto alive = weak.lock())
          take_new_window_request(alive->environment.get(), alive->context, alive->window, args);
        return S_OK;
      });
  if (FAILED(hr = webview->add_NewWindowRequested(open.get(), &token)))
    return hr;
  if (ComRef<ICoreWebView2Settings> settings;
      SUCCEEDED(webview->get_Settings(settings.put())) && settings) {
    settings->put_AreDevToolsEnabled(FALSE);  // as in the main window
    settings->put_IsStatusBarEnabled(FALSE);
  }
  return add_navigation_policy(webview, popup->context);
}

// The runtime waits for the popup's web view until the deferral is completed; a controller
// completion the runtime drops without calling completes it all the same, with no window.
struct PendingPopup {
  ComRef<ICoreWebView2NewWindowRequestedEventArgs> args;
  ComRef<ICoreWebView2Deferral> deferral;
  std::weak_ptr<Popup> popup;
  bool completed = false;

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
    if (!completed) {
      if (auto alive = popup.lock(); alive && alive->window)
        DestroyWindow(alive->window);
      complete(nullptr);
    }
  }
};

void open_popup(ICoreWebView2Environment* environment, const PageRequestContext& context,
                HWND icon_source, ICoreWebView2NewWindowRequestedEventArgs* args,
                const WindowFeatureFacts& facts) {
  auto pending = std::make_shared<PendingPopup>();
  pending->args = ComRef<ICoreWebView2NewWindowRequestedEventArgs>::retain(args);
  HRESULT hr = args->GetDeferral(pending->deferral.put());
  if (FAILED(hr) || !pending->deferral) {
    program_log().say("no popup: " + webview2_error_text(FAILED(hr) ? hr : E_POINTER));
    args->put_Handled(TRUE);
    pending->completed = true;
    return;
  }
  auto popup = std::make_shared<Popup>();
  popup->environment = ComRef<ICoreWebView2Environment>::retain(environment);
  popup->context = context;
  popup->window = create_popup_window(facts, icon_source);
  if (!popup->window) {
    program_log().say("no popup: " + webview2_error_text(HRESULT_FROM_WIN32(GetLastError())));
    return;  // `pending` completes the request with no window
  }
  SetWindowLongPtrW(popup->window, GWLP_USERDATA,
                    reinterpret_cast<LONG_PTR>(new PopupHolder(popup)));
  pending->popup = popup;
  std::weak_ptr<Popup> weak = popup;
  auto done = ControllerCompleted::make([pending, weak](HRESULT error,
                                                        ICoreWebView2Controller* made) {
    auto alive = weak.lock();
    if (!alive || !alive->window) {
      if (SUCCEEDED(error) && made)
        made->Close();  // the popup was closed meanwhile
      pending->complete(nullptr);
      return S_OK;
    }
    ComRef<ICoreWebView2> webview;
    HRESULT hr = FAILED(error) ? error : made ? made->get_CoreWebView2(webview.put()) : E_POINTER;
    if (SUCCEEDED(hr) && !webview)
      hr = E_POINTER;
    if (SUCCEEDED(hr)) {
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
    alive->controller->put_Bounds(client_rect(alive->window));
    ShowWindow(alive->window, SW_SHOWNORMAL);
    pending->complete(webview.get());
    return S_OK;
  });
  hr = environment->CreateCoreWebView2Controller(popup->window, done.get());
  if (FAILED(hr)) {
    program_log().say("no popup: " + webview2_error_text(hr));
    DestroyWindow(popup->window);
  }
}

}  // namespace

void open_with_system(const std::string& uri) {
  std::wstring wide = widen(uri);
  auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= 32)
    program_log().say("no program opens " + loggable_url(uri) + " (ShellExecute " +
                      std::to_string(static_cast<int>(result)) + ")");
}

void take_new_window_request(ICoreWebView2Environment* environment,
                             const PageRequestContext& context, HWND icon_source,
                             ICoreWebView2NewWindowRequestedEventArgs* args) {
  std::string uri;
  LPWSTR raw = nullptr;
  HRESULT hr = args->get_Uri(&raw);
  if (!take_string(hr, raw, uri)) {
    args->put_Handled(TRUE);
    return;
  }
  const WindowFeatureFacts facts = read_window_features(args);
  // The runtime does not tell a link from a featureless window.open, and the policy treats
  // them alike.
  switch (decide_page_request(PageRequest::Kind::Script, uri, facts.given, context)) {
    case PageDecision::OpenInBrowser:
    case PageDecision::HandToSystem:
      args->put_Handled(TRUE);
      open_with_system(uri);
      return;
    case PageDecision::Refuse:
      args->put_Handled(TRUE);
      say_refused(uri);
      return;
    case PageDecision::Proceed:
    case PageDecision::OpenInApp:
      open_popup(environment, context, icon_source, args, facts);
      return;
  }
}

bool keep_navigation_out(const PageRequestContext& context,
                         ICoreWebView2NavigationStartingEventArgs* args) {
  std::string uri;
  LPWSTR raw = nullptr;
  HRESULT hr = args->get_Uri(&raw);
  if (!take_string(hr, raw, uri))
    return false;
  const PageDecision decision =
      decide_page_request(PageRequest::Kind::Navigation, uri, false, context);
  if (decision != PageDecision::HandToSystem && decision != PageDecision::Refuse)
    return false;
  args->put_Cancel(TRUE);
  if (decision == PageDecision::HandToSystem)
    open_with_system(uri);
  else
    say_refused(uri);
  return true;
}

HRESULT add_navigation_policy(ICoreWebView2* webview, const PageRequestContext& context) {
  auto hook = NavigationStarting::make(
      [context](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        if (args)
          keep_navigation_out(context, args);
        return S_OK;
      });
  EventRegistrationToken token{};
  return webview->add_NavigationStarting(hook.get(), &token);
}

}  // namespace zorvik::webview2
