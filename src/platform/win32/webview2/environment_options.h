#pragma once

#include <optional>
#include <string>

#include "platform/win32/webview2/com_object.h"
#include "platform/win32/webview2/webview2_abi.h"

namespace zorvik::webview2 {

// Absent options are unset: the runtime applies its own default.
struct EnvironmentOptionValues {
  std::optional<std::wstring> additional_browser_arguments;
  std::optional<std::wstring> language;
  std::optional<std::wstring> target_compatible_browser_version;
};

// Our ICoreWebView2EnvironmentOptions. Only the base interface: the later option interfaces
// answer E_NOINTERFACE, as for every program built before they existed. An unset text option
// reads as nullptr with S_OK, as Microsoft's own options object answers, never as "" (which
// would be a value); putting nullptr unsets it.
ComRef<ICoreWebView2EnvironmentOptions> make_environment_options(EnvironmentOptionValues values);

}  // namespace zorvik::webview2
