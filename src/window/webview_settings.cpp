/*
 * Lists a record's web-view settings in the runtime's order, then removes those the engine has no
 * form for. The flag lambda fills only the flag and leaves text and colour empty.
 */
#include "window/webview_settings.h"

#include <algorithm>

#include "window/web_engine.h"

namespace zorvik {

std::vector<WebViewSettingValue> webview_settings(const WindowSpec& spec) {
  using S = WebViewSetting;
  std::vector<WebViewSettingValue> settings;
  auto flag = [&](S setting, bool value) { settings.push_back({setting, value, {}, {}}); };
  // Listed when either is set: a named colour alone keeps its own alpha, while transparency sets
  // alpha to 0 on whichever colour is used.
  if (spec.background_color || spec.transparent) {
    Color colour = spec.background_color.value_or(Color{0, 0, 0, 255});
    if (spec.transparent)
      colour.alpha = 0;  // the window's own transparency shows through the page's background
    settings.push_back({S::DefaultBackgroundColor, false, {}, colour});
  }
  flag(S::IsStatusBarEnabled, false);
  flag(S::AreDefaultContextMenusEnabled, true);
  // The record's zoom-hotkeys switch drives both this zoom control and the pinch zoom below.
  flag(S::IsZoomControlEnabled, spec.zoom_hotkeys_enabled);
  flag(S::AreDevToolsEnabled, false);  // never, whatever the record says
  flag(S::IsScriptEnabled, !spec.javascript_disabled);
  if (spec.user_agent)
    settings.push_back({S::UserAgent, false, *spec.user_agent, {}});
  flag(S::IsGeneralAutofillEnabled, spec.general_autofill_enabled);
  flag(S::IsPinchZoomEnabled, spec.zoom_hotkeys_enabled);
  flag(S::IsSwipeNavigationEnabled, false);
  flag(S::IsNonClientRegionSupportEnabled, true);
  return settings;
}

std::vector<WebViewSettingValue> settings_for_engine(const WindowSpec& spec,
                                                     const WebEngineFacts& facts) {
  std::vector<WebViewSettingValue> settings = webview_settings(spec);
  // erase_if keeps the remaining settings in their list order.
  std::erase_if(settings, [&](const WebViewSettingValue& value) {
    return std::ranges::find(facts.settings_without_form, value.setting) !=
           facts.settings_without_form.end();
  });
  return settings;
}

}  // namespace zorvik
