#pragma once

// Finding the WebView2 runtime to start, as Microsoft's loader does for an unpackaged program:
// its override variables and policy values, then the installed channels. What the search reads
// of the system comes through `RuntimeSearchSystem`, so the rules are tested without Windows.
//
//   SystemOfThisProcess system;  // the Windows one
//   LoaderOverrides overrides = read_loader_overrides(system);
//   if (auto runtime = find_runtime(system, overrides, L""))
//     runtime->version;  // "143.0.3650.58", or "144.0.3700.0 beta"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/webview2/runtime_layout.h"

namespace zorvik::webview2 {

enum class RegistryView { Default, Only32Bit };

// A registry value of one of the types administrators and installers write.
struct RegistryValue {
  enum class Type { Text, ExpandableText, Number };  // REG_SZ, REG_EXPAND_SZ, REG_DWORD
  Type type = Type::Text;
  std::wstring text;  // unexpanded for ExpandableText
  std::uint32_t number = 0;
};

// What the search reads of the system. Absent values, keys and files are nullopt or false.
class RuntimeSearchSystem {
 public:
  virtual ~RuntimeSearchSystem() = default;
  // Unset and empty variables are both nullopt.
  virtual std::optional<std::wstring> environment_variable(std::wstring_view name) = 0;
  // A value of one of RegistryValue's types; other types are nullopt.
  virtual std::optional<RegistryValue> registry_value(RegistryRoot root, RegistryView view,
                                                      const std::wstring& key,
                                                      const std::wstring& value) = 0;
  // `text` with its %NAME% references to environment variables replaced, as Windows expands
  // a REG_EXPAND_SZ value.
  virtual std::wstring expand_environment_strings(const std::wstring& text) = 0;
  virtual bool file_exists(const std::wstring& path) = 0;
  // A DLL's version resource at kClientDllVersionResource.
  virtual std::optional<std::wstring> file_product_version(const std::wstring& path) = 0;
  virtual std::wstring executable_folder() = 0;
  virtual std::wstring executable_name() = 0;  // "zorvik.exe"
  // The process's explicit Application User Model ID, when it has one.
  virtual std::optional<std::wstring> app_user_model_id() = 0;
  // Whether the process runs with an elevated token (an administrator's full token, or the
  // system's). A token that cannot be read counts as elevated.
  virtual bool process_is_elevated() = 0;
};

// The loader's overrides. The variables WEBVIEW2_BROWSER_EXECUTABLE_FOLDER,
// WEBVIEW2_USER_DATA_FOLDER, WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS, WEBVIEW2_RELEASE_CHANNELS,
// WEBVIEW2_CHANNEL_SEARCH_KIND and the older WEBVIEW2_RELEASE_CHANNEL_PREFERENCE come first: when
// any of them is set, policy values are not read at all. Otherwise each comes from the policy
// value of the same name (BrowserExecutableFolder, UserDataFolder, AdditionalBrowserArguments,
// ReleaseChannels, ChannelSearchKind, ReleaseChannelPreference) under
// "Software\Policies\Microsoft\Edge\WebView2\<name>", HKLM before HKCU, whose value name is the
// process's AUMID, else the executable's file name, else "*" ("*" never for UserDataFolder).
// Policy values are read as administrators write them: REG_EXPAND_SZ expanded (a folder such as
// "%ProgramFiles%\WebView2" is absolute once expanded), and the numeric ChannelSearchKind and
// ReleaseChannelPreference as REG_DWORD or text. Every environment the program creates reads
// them afresh.
//
// An elevated process reads only what the machine's administrators control, so that nothing a
// user can write picks the code it runs: WEBVIEW2_BROWSER_EXECUTABLE_FOLDER (which DLL loads) and
// WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS (switches that can start other programs) count as unset,
// and no policy value is read from HKCU. The variables that only choose among the machine's
// channels, and the data folder, still count. Microsoft's loader makes no such difference.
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

// The folder the runtime was found in: its version folder, or the fixed-version runtime's folder.
std::wstring runtime_folder(const FoundRuntime& runtime);

// A browser folder (the caller's, else the override's; relative ones from the executable's
// folder) names a fixed-version runtime: usable when its client DLL exists and its version
// resource is at least the minimum; a folder inside Edge's own installation ("\Edge\Application\")
// never is. Without one, the installed channels in order (reversed by a least-stable-first
// search, limited to the release channels the override names, where an entry that names no
// channel counts as Stable); for each, the registered version folder in every registry root of
// the layout (HKLM only when the process is elevated, as for the overrides); the first whose
// version is at least the minimum and whose client DLL exists wins. Nothing usable: nullopt. It
// reads the system each time: an update that registered a new version folder and removed the old
// one is seen at once.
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
