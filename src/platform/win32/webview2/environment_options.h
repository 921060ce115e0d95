#pragma once

#include <string>

#include "platform/win32/webview2/com_object.h"
#include "platform/win32/webview2/webview2_abi.h"

namespace zorvik::webview2 {

struct EnvironmentOptionValues {
  std::wstring additional_browser_arguments;
  std::wstring language;
  std::wstring target_compatible_browser_version;
};

// Our ICoreWebView2EnvironmentOptions. Only the base interface: the later option interfaces
// answer E_NOINTERFACE, as for every program built before they existed.
ComRef<ICoreWebView2EnvironmentOptions> make_environment_options(EnvironmentOptionValues values);

}  // namespace zorvik::webview2
