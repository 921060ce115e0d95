#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/system/expected.h"
#include "window/webview_settings.h"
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

}  // namespace zorvik
