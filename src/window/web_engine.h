#pragma once

#include <string_view>
#include <vector>

#include "window/webview_settings.h"

// What a window backend's web engine is, as the portable core needs to know it: each backend
// declares these facts once, and every decision that depends on the engine is taken from them in
// the core, never under a preprocessor switch.
//
//   const WebEngineFacts& facts = backend.engine_facts();
//   std::string root = scheme_root("orvane", false, facts.scheme_addressing);

namespace zorvik {

// How a page reaches one of the program's own schemes, "orvane" say.
enum class SchemeAddressing {
  HostUnderHttp,  // "http://orvane.localhost/" (https with the secure local scheme): WebView2
  OwnScheme,      // "orvane://localhost/": WebKitGTK intercepts the scheme itself
};

// Where a record's proxy goes.
enum class ProxyForm {
  BrowserArgument,  // in the runtime's command line ("--proxy-server=…"), with the other switches
  ProfileSetting,   // as the proxy of the web view's profile; the engine takes no command line
};

struct WebEngineFacts {
  SchemeAddressing scheme_addressing = SchemeAddressing::HostUnderHttp;
  ProxyForm proxy_form = ProxyForm::BrowserArgument;
  // Settings of the list (window/webview_settings.h) the engine has no form for; the backend is
  // never asked to apply them.
  std::vector<WebViewSetting> settings_without_form;
  // Whether a record's `incognito` gets a profile that keeps no data. Without one the record's
  // data folder is used all the same.
  bool private_profiles = false;
  // The platform's name as the page scripts know it ("windows", "linux").
  std::string_view os_name;
};

// The settings of `spec` the engine has a form for, in the list's order.
std::vector<WebViewSettingValue> settings_for_engine(const WindowSpec& spec,
                                                     const WebEngineFacts& facts);

}  // namespace zorvik
