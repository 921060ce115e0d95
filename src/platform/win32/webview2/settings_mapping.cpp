// The web-view settings list (window/webview_settings.h) in the runtime's calls.
#include "common/system/windows_text.h"
#include "platform/win32/webview2/host_core.h"
#include "platform/win32/webview2/hresult_text.h"

namespace zorvik::webview2 {

// Applies the values in list order, each through the settings object, the controller or a newer
// settings interface. It stops at the first failed call and returns that HRESULT as error text,
// and settings applied before the failure stay applied. An empty list only fetches the settings
// object.
Expected<void> apply_settings(ICoreWebView2Controller* controller, ICoreWebView2* webview,
                              const std::vector<WebViewSettingValue>& values) {
  ComRef<ICoreWebView2Settings> settings;
  HRESULT hr = webview->get_Settings(settings.put());
  // A success that hands back no object counts as a failure, so nothing below dereferences a null
  // settings pointer.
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
  // Queries `settings` only while `out` is still empty. A failed query leaves its HRESULT in the
  // shared `hr`, which the check after the switch reports. A cached interface leaves `hr` as it
  // was.
  auto version = [&]<class T>(ComRef<T>& out, const GUID& iid) -> T* {
    if (!out && FAILED(hr = settings.query(iid, out)))
      return nullptr;
    return out.get();
  };
  // Like `version`, except that E_NOINTERFACE gives null with `hr` reset to success, so the
  // setting is skipped. Any other failure still ends the loop.
  auto optional_version = [&]<class T>(ComRef<T>& out, const GUID& iid) -> T* {
    T* found = version(out, iid);
    if (hr == E_NOINTERFACE)
      hr = S_OK;
    return found;
  };
  using S = WebViewSetting;
  for (const WebViewSettingValue& value : values) {
    // The record's bool becomes the Win32 BOOL, TRUE or FALSE, that every setter below takes.
    const BOOL flag = value.flag ? TRUE : FALSE;
    switch (value.setting) {
      case S::DefaultBackgroundColor: {
        // The background colour belongs to the controller, not to the settings. A missing
        // Controller2, or a success with no object, fails the whole call instead of skipping the
        // setting.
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
        // Uses `version`, not `optional_version`, so a runtime without Settings2 leaves
        // E_NOINTERFACE in `hr` and the call fails.
        if (auto* s2 = version(settings2, IID_ICoreWebView2Settings2))
          hr = s2->put_UserAgent(widen(value.text).c_str());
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
    // Checked after every value, so the first failure wins and no later value is applied.
    if (FAILED(hr))
      return make_error(webview2_error_text(hr));
  }
  return {};
}

}  // namespace zorvik::webview2
