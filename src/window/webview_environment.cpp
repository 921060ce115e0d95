#include "window/webview_environment.h"

namespace zorvik {

Expected<std::string> browser_arguments(const WindowSpec& spec) {
  if (spec.additional_browser_args)
    return *spec.additional_browser_args;
  std::string arguments =
      "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection"
      " --autoplay-policy=no-user-gesture-required";
  if (spec.proxy_url) {
    const Url& proxy = *spec.proxy_url;
    std::string_view prefix;
    if (proxy.scheme() == "http")
      prefix = " --proxy-server=http://";
    else if (proxy.scheme() == "socks5")
      prefix = " --proxy-server=socks5://";
    if (prefix.empty() || proxy.host().empty())
      return make_error("Invalid proxy url");
    auto port = proxy.port() ? proxy.port() : default_port(proxy.scheme());
    if (!port)
      return make_error("Invalid proxy url");
    arguments += prefix;
    arguments += proxy.host();
    arguments += ':';
    arguments += std::to_string(*port);
  }
  return arguments;
}

std::vector<WebViewSettingValue> webview_settings(const WindowSpec& spec) {
  using S = WebViewSetting;
  std::vector<WebViewSettingValue> settings;
  auto flag = [&](S setting, bool value) { settings.push_back({setting, value, {}, {}}); };
  if (spec.background_color || spec.transparent)
    settings.push_back(
        {S::DefaultBackgroundColor, false, {}, spec.background_color.value_or(Color{})});
  flag(S::IsStatusBarEnabled, false);
  flag(S::AreDefaultContextMenusEnabled, true);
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

}  // namespace zorvik
