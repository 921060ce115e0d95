#pragma once

#include <string>
#include <vector>

#include "window/window_spec.h"

namespace zorvik {

// One web-view setting, in the order the runtime receives them.
enum class WebViewSetting {
  DefaultBackgroundColor,
  IsStatusBarEnabled,
  AreDefaultContextMenusEnabled,
  IsZoomControlEnabled,
  AreDevToolsEnabled,
  IsScriptEnabled,
  UserAgent,
  IsGeneralAutofillEnabled,
  IsPinchZoomEnabled,
  IsSwipeNavigationEnabled,
  IsNonClientRegionSupportEnabled,
};

// The value sits in the member that fits the setting: `colour` for the background, `text` for
// the user agent, `flag` for every other one.
struct WebViewSettingValue {
  WebViewSetting setting;
  bool flag = false;
  std::string text;
  Color colour;
};

// The settings applied to a web view of `spec` after the runtime has created it, in order; every
// backend applies exactly this list, mapping each setting to its engine's call. Settings left at
// the runtime's default (accelerator keys, colour scheme, an absent user agent or background) are
// not listed. A transparent record's background keeps its colour (black when it names none) with
// alpha 0.
std::vector<WebViewSettingValue> webview_settings(const WindowSpec& spec);

}  // namespace zorvik
