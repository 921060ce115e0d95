/*
 * Tests the WebView2 runtime search against RecordedSystem, an in-memory RuntimeSearchSystem. It
 * holds environment variables, registry values keyed by root, view, key and value name, files, and
 * file product versions, and it logs every registry read. Each case builds a fresh system,
 * arranges it, and runs read_loader_overrides followed by find_runtime. It then checks the client
 * DLL path, version text and runtime type that come back, or the recorded reads. Further tests
 * cover version parsing and the minimum version, the channel table, path helpers, and how the user
 * data folder and browser arguments are combined.
 */
#include "platform/win32/webview2/runtime_search.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace zorvik::webview2 {
namespace {

// Channel GUIDs used as ClientState subkey names by install. kDll is appended to a runtime folder
// to give the client DLL path the search must find and return.
constexpr wchar_t kStable[] = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t kBeta[] = L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";
constexpr wchar_t kCanary[] = L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}";
constexpr wchar_t kDll[] = L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";

// A machine described by its variables, registry values and files; records the registry reads.
class RecordedSystem final : public RuntimeSearchSystem {
 public:
  std::map<std::wstring, std::wstring> variables;
  // The key matches registry_value's arguments exactly, so a value stored under another root or
  // view is not found. install writes the Only32Bit view; policy writes the Default view.
  std::map<std::tuple<RegistryRoot, RegistryView, std::wstring, std::wstring>, RegistryValue>
      registry;
  std::set<std::wstring> files;
  // A path listed in files but absent here behaves as a DLL with no version resource.
  std::map<std::wstring, std::wstring> versions;
  std::optional<std::wstring> aumid;
  bool elevated = false;
  // Every registry_value call, in order, whether or not it found a value.
  std::vector<std::tuple<RegistryRoot, RegistryView, std::wstring, std::wstring>> reads;

  // An installed runtime: the EBWebView value of a channel's ClientState key, and its DLL.
  void install(RegistryRoot root, const wchar_t* channel, const std::wstring& folder,
               bool with_dll = true) {
    // The folder is stored as text under the channel's ClientState key in the 32-bit view.
    // with_dll false registers the folder without adding its DLL to files.
    registry[{root, RegistryView::Only32Bit,
              std::wstring(L"Software\\Microsoft\\EdgeUpdate\\ClientState\\") + channel,
              L"EBWebView"}] = text(folder);
    if (with_dll)
      files.insert(folder + kDll);
  }
  void policy(RegistryRoot root, const std::wstring& name, const std::wstring& app_id,
              RegistryValue value) {
    // The policy name is the last key component, and the value name is the app id it applies to
    // (an AUMID, the executable's name, or "*").
    registry[{root, RegistryView::Default,
              L"Software\\Policies\\Microsoft\\Edge\\WebView2\\" + name, app_id}] =
        std::move(value);
  }
  void policy(RegistryRoot root, const std::wstring& name, const std::wstring& app_id,
              const std::wstring& value) {
    policy(root, name, app_id, text(value));
  }
  static RegistryValue text(const std::wstring& value) {
    // For text values the numeric field is unused and left at 0.
    return {RegistryValue::Type::Text, value, 0};
  }

  std::optional<std::wstring> environment_variable(std::wstring_view name) override {
    auto found = variables.find(std::wstring(name));
    return found == variables.end() ? std::nullopt : std::optional(found->second);
  }
  std::optional<RegistryValue> registry_value(RegistryRoot root, RegistryView view,
                                              const std::wstring& key,
                                              const std::wstring& value) override {
    reads.emplace_back(root, view, key, value);
    auto found = registry.find({root, view, key, value});
    return found == registry.end() ? std::nullopt : std::optional(found->second);
  }
  // %NAME% from `variables`; an unknown name stays as it is, as on Windows.
  std::wstring expand_environment_strings(const std::wstring& text) override {
    std::wstring out;
    // Tracing with ProgramFiles set: "%ProgramFiles%\x" becomes "C:\Program Files\x". "%Nope%"
    // stays "%Nope%". "50%" has no closing sign and is copied with the rest of the text.
    for (std::size_t at = 0; at < text.size();) {
      std::size_t open = text.find(L'%', at);
      // When no opening % is found, close is set to npos as well, so both the no-% and the
      // unclosed-% cases take the copy-the-rest branch.
      std::size_t close = open == std::wstring::npos ? open : text.find(L'%', open + 1);
      if (close == std::wstring::npos) {
        out += text.substr(at);
        break;
      }
      auto found = variables.find(text.substr(open + 1, close - open - 1));
      out += text.substr(at, open - at);
      out += found != variables.end() ? found->second : text.substr(open, close - open + 1);
      at = close + 1;
    }
    return out;
  }
  bool file_exists(const std::wstring& path) override { return files.count(path) != 0; }
  std::optional<std::wstring> file_product_version(const std::wstring& path) override {
    auto found = versions.find(path);
    return found == versions.end() ? std::nullopt : std::optional(found->second);
  }
  // Fixed answers that the tests depend on. A relative folder resolves to C:\Apps\Zorvik\...,
  // zorvik.exe is the app id used in policy lookups, and the default data folder is built from
  // both.
  std::wstring executable_folder() override { return L"C:\\Apps\\Zorvik"; }
  std::wstring executable_name() override { return L"zorvik.exe"; }
  std::optional<std::wstring> app_user_model_id() override { return aumid; }
  bool process_is_elevated() override { return elevated; }
};

// Overrides are read from the same system first, so their registry reads are recorded before the
// ClientState reads. An empty folder means the caller names no folder.
std::optional<FoundRuntime> search(RecordedSystem& system, const std::wstring& folder = L"") {
  return find_runtime(system, read_loader_overrides(system), folder);
}

TEST(RuntimeLayout, VersionsAndTheMinimum) {
  const std::pair<const wchar_t*, bool> cases[] = {
      {L"143.0.3650.58", true},
      {L"86.0.616.0", true},
      {L"86.0.616", true},
      {L"86.0.615.99", false},
      {L"85.9", false},
      {L"100", true},
      {L"", false},
      {L"1..2", false},
      {L"1.2.3.4.5", false},
      {L"v143.0", false},
      {L"143.0 beta", false},
      {L".143", false},
      {L"143.", false},
      {L"99999999999", false},
  };
  // The message copies each wchar_t into a char, which is readable only for the ASCII texts used
  // here.
  for (auto [text, usable] : cases)
    EXPECT_EQ(is_usable_runtime_version(text), usable) << std::string(text, text + wcslen(text));
  EXPECT_EQ(parse_runtime_version(L"143.0.3650.58"), (RuntimeVersion{143, 0, 3650, 58}));
}

TEST(RuntimeLayout, ChannelsKeysAndPaths) {
  auto channels = runtime_channels();
  ASSERT_EQ(channels.size(), 4u);
  EXPECT_EQ(channels[0].name, L"Stable");
  EXPECT_EQ(channels[3].version_suffix, L" canary");
  EXPECT_EQ(client_state_key(channels[1]),
            std::wstring(L"Software\\Microsoft\\EdgeUpdate\\ClientState\\") + kBeta);
  // A separator is added only when the first part lacks a trailing backslash.
  EXPECT_EQ(join_path(L"C:\\R\\", L"a"), L"C:\\R\\a");
  EXPECT_EQ(join_path(L"C:\\R", L"a"), L"C:\\R\\a");
  // A trailing backslash is ignored when taking the last component.
  EXPECT_EQ(last_path_component(L"C:\\R\\143.0.3650.58\\"), L"143.0.3650.58");
}

TEST(RuntimeSearch, InstalledChannelsInOrder) {
  const std::wstring machine = L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\";
  const std::wstring user = L"C:\\Users\\u\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\";
  struct Case {
    const char* what;
    std::function<void(RecordedSystem&)> arrange;
    std::optional<std::wstring> folder;  // nullopt: no runtime
    std::wstring version;
  };
  // The cases pin down these rules. Per-machine is checked before per-user for each channel. A
  // folder without its DLL falls through. Stable comes first unless a search kind of 1 (variable
  // or policy, text or DWORD, under either policy name) reverses the order. Release channels
  // restrict the set, with 1 for beta and 3 for canary as the other tests show, and an invalid
  // entry counts as Stable. Versions below the minimum, and folder names that are not versions,
  // are not runtimes.
  const Case cases[] = {
      {"nothing registered", [](RecordedSystem&) {}, std::nullopt, L""},
      {"per-user stable",
       [&](RecordedSystem& s) {
         s.install(RegistryRoot::CurrentUser, kStable, user + L"143.0.3650.58");
       },
       user + L"143.0.3650.58", L"143.0.3650.58"},
      {"per-machine only",
       [&](RecordedSystem& s) {
         s.install(RegistryRoot::LocalMachine, kStable, machine + L"140.0.1.2");
       },
       machine + L"140.0.1.2", L"140.0.1.2"},
      {"per-machine before per-user, even when the user's copy is newer",
       [&](RecordedSystem& s) {
         s.install(RegistryRoot::LocalMachine, kStable, machine + L"140.0.1.2");
         s.install(RegistryRoot::CurrentUser, kStable, user + L"143.0.3650.58");
       },
       machine + L"140.0.1.2", L"140.0.1.2"},
      {"a per-machine folder without its DLL falls through to the user's",
       [&](RecordedSystem& s) {
         s.install(RegistryRoot::LocalMachine, kStable, machine + L"140.0.1.2", false);
         s.install(RegistryRoot::CurrentUser, kStable, user + L"143.0.3650.58");
       },
       user + L"143.0.3650.58", L"143.0.3650.58"},
      {"only beta, with its suffix",
       [&](RecordedSystem& s) { s.install(RegistryRoot::CurrentUser, kBeta, user + L"144.0.1.0"); },
       user + L"144.0.1.0", L"144.0.1.0 beta"},
      {"stable before canary",
       [&](RecordedSystem& s) {
         s.install(RegistryRoot::CurrentUser, kCanary, user + L"145.0.1.0");
         s.install(RegistryRoot::LocalMachine, kStable, machine + L"143.0.3650.58");
       },
       machine + L"143.0.3650.58", L"143.0.3650.58"},
      {"least stable first: canary",
       [&](RecordedSystem& s) {
         s.install(RegistryRoot::CurrentUser, kCanary, user + L"145.0.1.0");
         s.install(RegistryRoot::LocalMachine, kStable, machine + L"143.0.3650.58");
         s.variables[L"WEBVIEW2_CHANNEL_SEARCH_KIND"] = L"1";
       },
       user + L"145.0.1.0", L"145.0.1.0 canary"},
      {"the older preference name, as a policy",
       [&](RecordedSystem& s) {
         s.install(RegistryRoot::CurrentUser, kCanary, user + L"145.0.1.0");
         s.install(RegistryRoot::LocalMachine, kStable, machine + L"143.0.3650.58");
         s.policy(RegistryRoot::CurrentUser, L"ReleaseChannelPreference", L"*", L"1");
       },
       user + L"145.0.1.0", L"145.0.1.0 canary"},
      {"least stable first as a REG_DWORD policy",
       [&](RecordedSystem& s) {
         s.install(RegistryRoot::CurrentUser, kCanary, user + L"145.0.1.0");
         s.install(RegistryRoot::LocalMachine, kStable, machine + L"143.0.3650.58");
         s.policy(RegistryRoot::LocalMachine, L"ChannelSearchKind", L"zorvik.exe",
                  RegistryValue{RegistryValue::Type::Number, L"", 1});
       },
       user + L"145.0.1.0", L"145.0.1.0 canary"},
      {"the older preference name as a REG_DWORD policy",
       [&](RecordedSystem& s) {
         s.install(RegistryRoot::CurrentUser, kCanary, user + L"145.0.1.0");
         s.install(RegistryRoot::LocalMachine, kStable, machine + L"143.0.3650.58");
         s.policy(RegistryRoot::CurrentUser, L"ReleaseChannelPreference", L"*",
                  RegistryValue{RegistryValue::Type::Number, L"", 1});
       },
       user + L"145.0.1.0", L"145.0.1.0 canary"},
      {"release channels limit the search",
       [&](RecordedSystem& s) {
         s.install(RegistryRoot::CurrentUser, kStable, user + L"143.0.3650.58");
         s.install(RegistryRoot::CurrentUser, kBeta, user + L"144.0.1.0");
         s.variables[L"WEBVIEW2_RELEASE_CHANNELS"] = L"2, 1";
       },
       user + L"144.0.1.0", L"144.0.1.0 beta"},
      {"an invalid release channel entry counts as Stable",
       [&](RecordedSystem& s) {
         s.install(RegistryRoot::CurrentUser, kStable, user + L"143.0.3650.58");
         s.install(RegistryRoot::CurrentUser, kBeta, user + L"144.0.1.0");
         s.variables[L"WEBVIEW2_RELEASE_CHANNELS"] = L"2, x";
       },
       user + L"143.0.3650.58", L"143.0.3650.58"},
      {"release channels that are all invalid mean Stable alone",
       [&](RecordedSystem& s) {
         s.install(RegistryRoot::CurrentUser, kBeta, user + L"144.0.1.0");
         s.policy(RegistryRoot::LocalMachine, L"ReleaseChannels", L"*", L"7");
       },
       std::nullopt, L""},
      {"below the minimum",
       [&](RecordedSystem& s) {
         s.install(RegistryRoot::CurrentUser, kStable, user + L"86.0.615.0");
       },
       std::nullopt, L""},
      {"a folder whose name is no version",
       [&](RecordedSystem& s) { s.install(RegistryRoot::CurrentUser, kStable, user + L"current"); },
       std::nullopt, L""},
  };
  // Each case gets a fresh RecordedSystem, so installs and variables never carry over between
  // cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordedSystem system;
    c.arrange(system);
    auto found = search(system);
    ASSERT_EQ(found.has_value(), c.folder.has_value());
    if (!found)
      continue;
    // The expected DLL is the registered folder with kDll appended directly, since these folders
    // have no trailing backslash.
    EXPECT_EQ(found->client_dll, *c.folder + kDll);
    EXPECT_EQ(found->version, c.version);
    EXPECT_EQ(found->type, RuntimeType::Installed);
  }
}

TEST(RuntimeSearch, ReadsClientStateInThe32BitViewMachineFirst) {
  RecordedSystem system;
  (void)search(system);
  std::vector<std::tuple<RegistryRoot, RegistryView, std::wstring, std::wstring>> state_reads;
  for (const auto& read : system.reads)
    if (std::get<2>(read).find(L"ClientState") != std::wstring::npos)
      state_reads.push_back(read);
  // With nothing installed, every lookup misses and all are recorded: 4 channels times 2 roots
  // gives 8 reads. The first two show the machine root read before the user root for Stable.
  ASSERT_EQ(state_reads.size(), 8u);
  const std::wstring key =
      std::wstring(L"Software\\Microsoft\\EdgeUpdate\\ClientState\\") + kStable;
  EXPECT_EQ(state_reads[0], std::make_tuple(RegistryRoot::LocalMachine, RegistryView::Only32Bit,
                                            key, std::wstring(L"EBWebView")));
  EXPECT_EQ(state_reads[1], std::make_tuple(RegistryRoot::CurrentUser, RegistryView::Only32Bit, key,
                                            std::wstring(L"EBWebView")));
}

TEST(RuntimeSearch, FixedFolders) {
  const std::wstring fixed = L"D:\\Fixed\\WebView2";
  struct Case {
    const char* what;
    std::function<void(RecordedSystem&)> arrange;
    std::wstring folder_argument;
    std::optional<std::wstring> dll;
  };
  // A fixed runtime's version comes from the DLL's product version, not from the folder name.
  auto with_runtime = [](RecordedSystem& s, const std::wstring& folder, const wchar_t* version) {
    s.files.insert(folder + kDll);
    s.versions[folder + kDll] = version;
  };
  // A fixed folder comes from the variable, a policy (expanded when REG_EXPAND_SZ, ignored when a
  // DWORD), or the caller's argument; a relative one is resolved against the executable's folder.
  // When the named folder lacks the DLL or a version, or is Edge's own installation, nothing is
  // found: there is no fallback to installed runtimes, as "no DLL there" shows.
  const Case cases[] = {
      {"the variable",
       [&](RecordedSystem& s) {
         with_runtime(s, fixed, L"120.0.1.0");
         s.variables[L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = fixed;
       },
       L"", fixed + kDll},
      {"the variable wins over installed runtimes",
       [&](RecordedSystem& s) {
         with_runtime(s, fixed, L"120.0.1.0");
         s.install(RegistryRoot::CurrentUser, kStable, L"C:\\R\\143.0.3650.58");
         s.variables[L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = fixed;
       },
       L"", fixed + kDll},
      {"the policy for this executable under HKCU",
       [&](RecordedSystem& s) {
         with_runtime(s, fixed, L"120.0.1.0");
         s.policy(RegistryRoot::CurrentUser, L"BrowserExecutableFolder", L"zorvik.exe", fixed);
       },
       L"", fixed + kDll},
      {"a REG_EXPAND_SZ policy folder, expanded",
       [&](RecordedSystem& s) {
         with_runtime(s, L"C:\\Program Files\\WebView2Fixed", L"120.0.1.0");
         s.variables[L"ProgramFiles"] = L"C:\\Program Files";
         s.policy(RegistryRoot::LocalMachine, L"BrowserExecutableFolder", L"*",
                  RegistryValue{RegistryValue::Type::ExpandableText,
                                L"%ProgramFiles%\\WebView2Fixed", 0});
       },
       L"", L"C:\\Program Files\\WebView2Fixed" + std::wstring(kDll)},
      {"a REG_DWORD where a folder is meant is no folder",
       [&](RecordedSystem& s) {
         // A runtime sits under the executable's folder in "1", so a DWORD of 1 read as a relative
         // folder would find it. The expected nullopt shows it is not read that way.
         with_runtime(s, L"C:\\Apps\\Zorvik\\1", L"120.0.1.0");
         s.policy(RegistryRoot::LocalMachine, L"BrowserExecutableFolder", L"*",
                  RegistryValue{RegistryValue::Type::Number, L"", 1});
       },
       L"", std::nullopt},
      {"a relative folder is the executable's",
       [&](RecordedSystem& s) {
         with_runtime(s, L"C:\\Apps\\Zorvik\\runtime", L"120.0.1.0");
         s.variables[L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = L"runtime";
       },
       L"", L"C:\\Apps\\Zorvik\\runtime" + std::wstring(kDll)},
      {"the caller's folder", [&](RecordedSystem& s) { with_runtime(s, fixed, L"120.0.1.0"); },
       fixed, fixed + kDll},
      {"no DLL there",
       [&](RecordedSystem& s) {
         s.install(RegistryRoot::CurrentUser, kStable, L"C:\\R\\143.0.3650.58");
         s.variables[L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = fixed;
       },
       L"", std::nullopt},
      {"no version resource",
       [&](RecordedSystem& s) {
         s.files.insert(fixed + kDll);
         s.variables[L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = fixed;
       },
       L"", std::nullopt},
      {"Edge's own installation",
       [&](RecordedSystem& s) {
         const std::wstring edge = L"C:\\Program Files (x86)\\Microsoft\\Edge\\Application";
         with_runtime(s, edge, L"143.0.1.0");
         s.variables[L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = edge;
       },
       L"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordedSystem system;
    c.arrange(system);
    auto found = search(system, c.folder_argument);
    ASSERT_EQ(found.has_value(), c.dll.has_value());
    if (!found)
      continue;
    EXPECT_EQ(found->client_dll, *c.dll);
    // Fixed runtimes report the bare file version, with no channel suffix.
    EXPECT_EQ(found->version, L"120.0.1.0");
    EXPECT_EQ(found->type, RuntimeType::Fixed);
  }
}

TEST(LoaderOverrides, VariablesFirstThenPolicyByAppId) {
  {
    // One WEBVIEW2_ variable set is enough to skip every policy read, even for settings the
    // variables leave unset; the empty read log proves no policy was read.
    SCOPED_TRACE("any variable set: no policy is read");
    RecordedSystem system;
    system.variables[L"WEBVIEW2_USER_DATA_FOLDER"] = L"D:\\data";
    system.policy(RegistryRoot::LocalMachine, L"BrowserExecutableFolder", L"*", L"D:\\fixed");
    LoaderOverrides overrides = read_loader_overrides(system);
    EXPECT_EQ(overrides.user_data_folder, L"D:\\data");
    EXPECT_FALSE(overrides.browser_folder);
    EXPECT_TRUE(system.reads.empty());
  }
  {
    // The results show the root decides before the app id. The HKLM "*" value beats the HKCU AUMID
    // value for arguments. Within one root the AUMID beats the executable's name, which beats "*".
    SCOPED_TRACE("HKLM before HKCU; AUMID, then the executable's name, then *");
    RecordedSystem system;
    system.aumid = L"Quorin.Zorvik";
    system.policy(RegistryRoot::CurrentUser, L"AdditionalBrowserArguments", L"Quorin.Zorvik",
                  L"--u");
    system.policy(RegistryRoot::LocalMachine, L"AdditionalBrowserArguments", L"*", L"--m");
    system.policy(RegistryRoot::CurrentUser, L"ChannelSearchKind", L"zorvik.exe", L"1");
    system.policy(RegistryRoot::CurrentUser, L"ChannelSearchKind", L"*", L"0");
    system.policy(RegistryRoot::CurrentUser, L"ReleaseChannels", L"Quorin.Zorvik", L"3");
    system.policy(RegistryRoot::CurrentUser, L"ReleaseChannels", L"zorvik.exe", L"0");
    LoaderOverrides overrides = read_loader_overrides(system);
    EXPECT_EQ(overrides.additional_browser_arguments, L"--m");
    EXPECT_EQ(overrides.channel_search_kind, L"1");
    EXPECT_EQ(overrides.release_channels, L"3");
  }
  {
    // A "*" policy is never used for the data folder, but a value for the executable's name is.
    SCOPED_TRACE("the data folder never from *");
    RecordedSystem system;
    system.policy(RegistryRoot::LocalMachine, L"UserDataFolder", L"*", L"D:\\all");
    EXPECT_FALSE(read_loader_overrides(system).user_data_folder);
    system.policy(RegistryRoot::CurrentUser, L"UserDataFolder", L"zorvik.exe", L"D:\\mine");
    EXPECT_EQ(read_loader_overrides(system).user_data_folder, L"D:\\mine");
  }
}

// Elevated, nothing a user can write picks the code: the code-picking variables count as unset
// (so the machine's policy applies), and HKCU is never read.
TEST(RuntimeSearch, ElevatedReadsOnlyTheMachine) {
  const std::wstring machine = L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\";
  const std::wstring user = L"C:\\Users\\u\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\";
  const std::wstring planted = L"C:\\Users\\u\\Downloads\\runtime";
  const std::wstring admins = L"C:\\Program Files\\WebView2 Fixed";
  // Makes a fixed runtime in the folder: its DLL exists and reports version 120.0.1.0.
  auto fixed_runtime_in = [](RecordedSystem& s, const std::wstring& folder) {
    s.files.insert(folder + kDll);
    s.versions[folder + kDll] = L"120.0.1.0";
  };
  struct Case {
    const char* what;
    std::function<void(RecordedSystem&)> arrange;
    std::optional<std::wstring> dll_elevated;  // nullopt: no runtime
    std::optional<std::wstring> dll_not_elevated;
    std::optional<std::wstring> arguments_elevated;
  };
  const Case cases[] = {
      {"the browser folder variable",
       [&](RecordedSystem& s) {
         fixed_runtime_in(s, planted);
         s.install(RegistryRoot::LocalMachine, kStable, machine + L"143.0.3650.58");
         s.variables[L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = planted;
       },
       machine + L"143.0.3650.58" + kDll, planted + kDll, std::nullopt},
      {"an ignored variable leaves the machine's policy in force",
       [&](RecordedSystem& s) {
         fixed_runtime_in(s, planted);
         fixed_runtime_in(s, admins);
         s.variables[L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = planted;
         // Elevated, this argument variable is ignored along with the folder variable, so both the
         // machine's folder and its "--m" arguments apply.
         s.variables[L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS"] = L"--utility-cmd-prefix=x.exe";
         s.policy(RegistryRoot::LocalMachine, L"BrowserExecutableFolder", L"*", admins);
         s.policy(RegistryRoot::LocalMachine, L"AdditionalBrowserArguments", L"*", L"--m");
       },
       admins + kDll, planted + kDll, L"--m"},
      {"the user's policy values",
       [&](RecordedSystem& s) {
         fixed_runtime_in(s, planted);
         s.install(RegistryRoot::LocalMachine, kStable, machine + L"143.0.3650.58");
         s.policy(RegistryRoot::CurrentUser, L"BrowserExecutableFolder", L"zorvik.exe", planted);
         s.policy(RegistryRoot::CurrentUser, L"AdditionalBrowserArguments", L"*", L"--u");
       },
       machine + L"143.0.3650.58" + kDll, planted + kDll, std::nullopt},
      {"a per-user runtime is not found",
       [&](RecordedSystem& s) {
         s.install(RegistryRoot::CurrentUser, kStable, user + L"143.0.3650.58");
       },
       std::nullopt, user + L"143.0.3650.58" + kDll, std::nullopt},
      {"channel choice still counts, among the machine's runtimes",
       [&](RecordedSystem& s) {
         s.install(RegistryRoot::LocalMachine, kStable, machine + L"143.0.3650.58");
         s.install(RegistryRoot::LocalMachine, kCanary, machine + L"145.0.1.0");
         s.install(RegistryRoot::CurrentUser, kCanary, user + L"146.0.1.0");
         // The release channel variable is still honoured elevated, but only the machine's canary
         // is found; the user's newer canary is not.
         s.variables[L"WEBVIEW2_RELEASE_CHANNELS"] = L"3";
       },
       machine + L"145.0.1.0" + kDll, machine + L"145.0.1.0" + kDll, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case runs both ways to show where elevation changes the result.
    for (bool elevated : {true, false}) {
      SCOPED_TRACE(elevated ? "elevated" : "not elevated");
      RecordedSystem system;
      c.arrange(system);
      system.elevated = elevated;
      LoaderOverrides overrides = read_loader_overrides(system);
      auto found = find_runtime(system, overrides, L"");
      const auto& dll = elevated ? c.dll_elevated : c.dll_not_elevated;
      ASSERT_EQ(found.has_value(), dll.has_value());
      if (found) {
        EXPECT_EQ(found->client_dll, *dll);
      }
      // The argument and no-HKCU checks apply only to the elevated run; the unelevated run may
      // read HKCU.
      if (!elevated)
        continue;
      EXPECT_EQ(overrides.additional_browser_arguments, c.arguments_elevated);
      for (const auto& read : system.reads)
        EXPECT_NE(std::get<0>(read), RegistryRoot::CurrentUser) << "HKCU read elevated";
    }
  }
  {
    SCOPED_TRACE("the data folder variable still counts");
    RecordedSystem system;
    system.elevated = true;
    system.variables[L"WEBVIEW2_USER_DATA_FOLDER"] = L"D:\\data";
    EXPECT_EQ(read_loader_overrides(system).user_data_folder, L"D:\\data");
  }
}

TEST(LoaderOverrides, DataFolderAndArguments) {
  RecordedSystem system;
  LoaderOverrides none;
  // With no override, the caller's folder is used as given.
  EXPECT_EQ(effective_user_data_folder(system, none, L"C:\\Local\\site.quorin.desktop"),
            L"C:\\Local\\site.quorin.desktop");
  // An empty caller folder falls back to the executable's folder, joined with the executable's
  // name plus ".WebView2".
  EXPECT_EQ(effective_user_data_folder(system, none, L""),
            L"C:\\Apps\\Zorvik\\zorvik.exe.WebView2");
  LoaderOverrides set;
  set.user_data_folder = L"D:\\data";
  set.additional_browser_arguments = L"--lang=de";
  EXPECT_EQ(effective_user_data_folder(system, set, L"C:\\Local\\site.quorin.desktop"),
            L"D:\\data");
  // Override arguments follow the program's own after one space; with no program arguments there
  // is no leading space.
  EXPECT_EQ(effective_browser_arguments(set, L"--a --b"), L"--a --b --lang=de");
  EXPECT_EQ(effective_browser_arguments(set, L""), L"--lang=de");
  EXPECT_EQ(effective_browser_arguments(none, L"--a"), L"--a");
}

}  // namespace
}  // namespace zorvik::webview2
