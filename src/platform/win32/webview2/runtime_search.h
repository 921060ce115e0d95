#pragma once

// Finding the WebView2 runtime to start, as Microsoft's loader does for an unpackaged program:
// its override variables and policy values, then the installed channels. What the search reads
// of the system comes through `RuntimeSearchSystem`, so the rules are tested without Windows.
//
//   SystemOfThisProcess system;  // the Windows one
//   LoaderOverrides overrides = read_loader_overrides(system);
//   if (auto runtime = find_runtime(system, overrides, L""))
//     runtime->version;  // "143.0.3650.58", or "144.0.3700.0 beta"

#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/webview2/runtime_layout.h"

namespace zorvik::webview2 {

enum class RegistryView { Default, Only32Bit };

// What the search reads of the system. Absent values, keys and files are nullopt or false.
class RuntimeSearchSystem {
 public:
  virtual ~RuntimeSearchSystem() = default;
  // Unset and empty variables are both nullopt.
  virtual std::optional<std::wstring> environment_variable(std::wstring_view name) = 0;
  // A string value (REG_SZ or REG_EXPAND_SZ, unexpanded); anything else is nullopt.
  virtual std::optional<std::wstring> registry_string(RegistryRoot root, RegistryView view,
                                                      const std::wstring& key,
                                                      const std::wstring& value) = 0;
  virtual bool file_exists(const std::wstring& path) = 0;
  // A DLL's version resource at kClientDllVersionResource.
  virtual std::optional<std::wstring> file_product_version(const std::wstring& path) = 0;
  virtual std::wstring executable_folder() = 0;
  virtual std::wstring executable_name() = 0;  // "zorvik.exe"
  // The process's explicit Application User Model ID, when it has one.
  virtual std::optional<std::wstring> app_user_model_id() = 0;
};

// The loader's overrides. The variables WEBVIEW2_BROWSER_EXECUTABLE_FOLDER,
// WEBVIEW2_USER_DATA_FOLDER, WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS, WEBVIEW2_RELEASE_CHANNELS,
// WEBVIEW2_CHANNEL_SEARCH_KIND and the older WEBVIEW2_RELEASE_CHANNEL_PREFERENCE come first: when
// any of them is set, policy values are not read at all. Otherwise each comes from the policy
// value of the same name (BrowserExecutableFolder, UserDataFolder, AdditionalBrowserArguments,
// ReleaseChannels, ChannelSearchKind, ReleaseChannelPreference) under
// "Software\Policies\Microsoft\Edge\WebView2\<name>", HKLM before HKCU, whose value name is the
// process's AUMID, else the executable's file name, else "*" ("*" never for UserDataFolder).
struct LoaderOverrides {
  std::optional<std::wstring> browser_folder;
  std::optional<std::wstring> user_data_folder;
  std::optional<std::wstring> additional_browser_arguments;  // appended to the program's own
  std::optional<std::wstring> release_channels;              // "0,1,2,3": Stable .. Canary
  std::optional<std::wstring> channel_search_kind;           // "1": least stable first
  std::optional<std::wstring> release_channel_preference;    // older name; "1" as above
};
LoaderOverrides read_loader_overrides(RuntimeSearchSystem& system);

// The runtime environment creation starts.
struct FoundRuntime {
  std::wstring client_dll;  // full path of EmbeddedBrowserWebView.dll
  std::wstring version;     // what GetAvailableCoreWebView2BrowserVersionString would report
  RuntimeType type = RuntimeType::Installed;
};

// A browser folder (the caller's, else the override's; relative ones from the executable's
// folder) names a fixed-version runtime: usable when its client DLL exists and its version
// resource is at least the minimum; a folder inside Edge's own installation ("\Edge\Application\")
// never is. Without one, the installed channels in order (reversed by a least-stable-first
// search, limited to the release channels when the override names any valid one); for each,
// the registered version folder in every registry root of the layout; the first whose version
// is at least the minimum and whose client DLL exists wins. Nothing usable: nullopt.
std::optional<FoundRuntime> find_runtime(RuntimeSearchSystem& system,
                                         const LoaderOverrides& overrides,
                                         const std::wstring& browser_folder);

// The data folder the runtime receives: the override, else the program's, else the loader's
// default "<executable folder>\<executable name>.WebView2".
std::wstring effective_user_data_folder(RuntimeSearchSystem& system,
                                        const LoaderOverrides& overrides,
                                        const std::wstring& program_folder);

// The program's browser arguments with the override appended after a space.
std::wstring effective_browser_arguments(const LoaderOverrides& overrides,
                                         const std::wstring& program_arguments);

}  // namespace zorvik::webview2
