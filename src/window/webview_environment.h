#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/system/expected.h"
#include "window/window_spec.h"

namespace zorvik {

// The runtime version whose interfaces the program is built against.
inline constexpr std::string_view kTargetCompatibleBrowserVersion = "143.0.3650.58";

// What the web-view runtime's environment is created with.
struct WebViewEnvironmentOptions {
  std::optional<std::string> browser_folder;  // none: the installed runtime (UTF-8 paths)
  std::optional<std::string> user_data_folder;
  std::string browser_arguments;
  std::string language;  // locale name of the user's default UI language
  std::string target_compatible_version = std::string(kTargetCompatibleBrowserVersion);
};

// The runtime's command-line arguments for a web view of `spec`. Fails with "Invalid proxy url"
// when the proxy is neither an http nor a SOCKS5 address.
Expected<std::string> browser_arguments(const WindowSpec& spec);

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

// The settings applied to a web view of `spec` after the runtime has created it, in order.
// Settings left at the runtime's default (accelerator keys, colour scheme, an absent user agent
// or background) are not listed.
std::vector<WebViewSettingValue> webview_settings(const WindowSpec& spec);

}  // namespace zorvik
