/*
 * Reads the loader overrides from environment variables or from WebView2 policies in the registry,
 * then finds a runtime from them. An explicit or overridden folder gives a fixed-version runtime;
 * otherwise the channels are tried in the configured order, filtered by the release-channel
 * override, and each is looked up in the registry roots. Every read goes through the
 * RuntimeSearchSystem passed in. The effective user data folder and browser arguments are derived
 * here too, for the loader to apply on each attempt.
 */
#include "platform/win32/webview2/runtime_search.h"

#include <algorithm>
#include <vector>

namespace zorvik::webview2 {
namespace {

// Each policy is a key under this root whose value names are app ids, or "*", and whose data is
// the setting.
constexpr wchar_t kPolicyRoot[] = L"Software\\Policies\\Microsoft\\Edge\\WebView2\\";

struct OverrideName {
  // A pointer to the member of LoaderOverrides that this row fills, so a single loop reads every
  // override.
  std::optional<std::wstring> LoaderOverrides::*field;
  const wchar_t* variable;
  const wchar_t* policy;
  bool wildcard_allowed;
  bool numeric;     // a REG_DWORD policy value counts, as its decimal text
  bool picks_code;  // an elevated process ignores the variable
};
// The three non-numeric rows accept only string policy values; the two preference rows also accept
// a REG_DWORD.
constexpr OverrideName kOverrideNames[] = {
    {&LoaderOverrides::browser_folder, L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER",
     L"BrowserExecutableFolder", true, false, true},
    {&LoaderOverrides::user_data_folder, L"WEBVIEW2_USER_DATA_FOLDER", L"UserDataFolder", false,
     false, false},
    {&LoaderOverrides::additional_browser_arguments, L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS",
     L"AdditionalBrowserArguments", true, false, true},
    {&LoaderOverrides::release_channels, L"WEBVIEW2_RELEASE_CHANNELS", L"ReleaseChannels", true,
     false, false},
    {&LoaderOverrides::channel_search_kind, L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"ChannelSearchKind",
     true, true, false},
    {&LoaderOverrides::release_channel_preference, L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE",
     L"ReleaseChannelPreference", true, true, false},
};

// A registry value as text: REG_EXPAND_SZ expanded, REG_DWORD only where a number is meant.
std::optional<std::wstring> registry_text(RuntimeSearchSystem& system, RegistryRoot root,
                                          RegistryView view, const std::wstring& key,
                                          const std::wstring& name, bool numeric) {
  auto value = system.registry_value(root, view, key, name);
  if (!value)
    return std::nullopt;
  switch (value->type) {
    case RegistryValue::Type::Text:
      return std::move(value->text);
    case RegistryValue::Type::ExpandableText:
      return system.expand_environment_strings(value->text);
    case RegistryValue::Type::Number:
      // A DWORD of 1 gives "1", which is the text least_stable_first looks for.
      if (numeric)
        return std::to_wstring(value->number);
      return std::nullopt;
  }
  return std::nullopt;
}

// Only ASCII letters are folded, which is enough for the fixed path fragment that fixed_runtime
// compares against.
std::wstring lower(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out)
    if (c >= L'A' && c <= L'Z')
      c = static_cast<wchar_t>(c - L'A' + L'a');
  return out;
}

// Only the second character is checked for a drive, so "C:x" counts as absolute too.
bool is_absolute(std::wstring_view path) {
  // "C:\…", "\\server\…" and "\…" (the current drive's root)
  return (path.size() >= 2 && path[1] == L':') ||
         (!path.empty() && (path[0] == L'\\' || path[0] == L'/'));
}

// Set bits of the channels the override names; 0 (every channel) without one. An entry that
// names no channel ("7", "x") counts as Stable, as Microsoft's loader reads it; empty entries
// ("1,,2", a trailing comma) name nothing.
unsigned allowed_channels(const std::optional<std::wstring>& release_channels) {
  if (!release_channels)
    return 0;
  const unsigned stable = 1u << static_cast<unsigned>(RuntimeChannel::Stable);
  unsigned mask = 0;
  std::wstring_view rest = *release_channels;
  while (true) {
    std::size_t comma = rest.find(L',');
    std::wstring_view item = rest.substr(0, comma);
    while (!item.empty() && item.front() == L' ')
      item.remove_prefix(1);
    while (!item.empty() && item.back() == L' ')
      item.remove_suffix(1);
    // A single digit below the channel count selects that channel: "0, 2" sets bits 0 and 2. "10"
    // or any out-of-range digit falls to Stable.
    if (item.size() == 1 && item[0] >= L'0' &&
        item[0] < L'0' + static_cast<int>(runtime_channels().size()))
      mask |= 1u << (item[0] - L'0');
    else if (!item.empty())
      mask |= stable;
    // An override naming nothing at all, such as "" or ",", ends with mask 0, which the search
    // treats as every channel.
    if (comma == std::wstring_view::npos)
      return mask;
    rest.remove_prefix(comma + 1);
  }
}

bool least_stable_first(const LoaderOverrides& overrides) {
  // A set search kind wins even when it is not "1", and the preference is then ignored.
  const auto& kind = overrides.channel_search_kind ? overrides.channel_search_kind
                                                   : overrides.release_channel_preference;
  // Only the exact text "1" reverses the order; anything else keeps stable-first.
  return kind && *kind == L"1";
}

std::optional<FoundRuntime> fixed_runtime(RuntimeSearchSystem& system, std::wstring folder) {
  // A relative folder is taken from the executable's folder, not from the current directory.
  if (!is_absolute(folder))
    folder = join_path(system.executable_folder(), folder);
  // The trailing backslash added by join_path lets the folder "…\Edge\Application" itself match,
  // so a browser install is refused however its case is written.
  if (lower(join_path(folder, L"")).find(L"\\edge\\application\\") != std::wstring::npos)
    return std::nullopt;
  std::wstring dll = join_path(folder, kClientDllRelativePath);
  if (!system.file_exists(dll))
    return std::nullopt;
  auto version = system.file_product_version(dll);
  // A fixed runtime counts only with a readable product version of at least the minimum.
  if (!version || !is_usable_runtime_version(*version))
    return std::nullopt;
  return FoundRuntime{std::move(dll), std::move(*version), RuntimeType::Fixed};
}

}  // namespace

LoaderOverrides read_loader_overrides(RuntimeSearchSystem& system) {
  const bool elevated = system.process_is_elevated();
  LoaderOverrides overrides;
  bool any_variable = false;
  for (const OverrideName& name : kOverrideNames) {
    // An elevated process reads no variable that picks the runtime's code or arguments.
    if (elevated && name.picks_code)
      continue;
    overrides.*name.field = system.environment_variable(name.variable);
    any_variable = any_variable || (overrides.*name.field).has_value();
  }
  // A single variable that is set, even to an empty string, switches off every policy for this
  // read.
  if (any_variable)
    return overrides;

  // The app user model id, when it is set, is tried before the executable name.
  std::vector<std::wstring> app_ids;
  if (auto aumid = system.app_user_model_id(); aumid && !aumid->empty())
    app_ids.push_back(std::move(*aumid));
  app_ids.push_back(system.executable_name());
  for (const OverrideName& name : kOverrideNames) {
    std::wstring key = kPolicyRoot + std::wstring(name.policy);
    std::optional<std::wstring>& field = overrides.*name.field;
    // The machine policy wins over the user's, and an elevated process never reads the user's.
    for (RegistryRoot root : {RegistryRoot::LocalMachine, RegistryRoot::CurrentUser}) {
      if (elevated && root == RegistryRoot::CurrentUser)
        continue;
      // The value names tried, in order: the app user model id, the executable name, then "*"
      // where that is allowed. The first non-empty value wins.
      std::vector<std::wstring> ids = app_ids;
      if (name.wildcard_allowed)
        ids.push_back(L"*");
      for (const std::wstring& id : ids) {
        // Policies use the default registry view, unlike the runtime's client-state keys.
        auto value = registry_text(system, root, RegistryView::Default, key, id, name.numeric);
        if (value && !value->empty()) {
          field = std::move(value);
          break;
        }
      }
      if (field)
        break;
    }
  }
  return overrides;
}

std::optional<FoundRuntime> find_runtime(RuntimeSearchSystem& system,
                                         const LoaderOverrides& overrides,
                                         const std::wstring& browser_folder) {
  // A named folder never falls back to the installed channels: when it holds no usable runtime,
  // the search finds nothing.
  if (!browser_folder.empty())
    return fixed_runtime(system, browser_folder);
  if (overrides.browser_folder)
    return fixed_runtime(system, *overrides.browser_folder);

  std::vector<RuntimeChannelFacts> order(runtime_channels().begin(), runtime_channels().end());
  // The reversal happens before filtering, so the release-channel override limits which channels
  // count but not their order.
  if (least_stable_first(overrides))
    std::reverse(order.begin(), order.end());
  unsigned allowed = allowed_channels(overrides.release_channels);
  const bool elevated = system.process_is_elevated();
  const RegistryView view =
      kRuntimeRegistryIn32BitView ? RegistryView::Only32Bit : RegistryView::Default;
  for (const RuntimeChannelFacts& channel : order) {
    // Mask 0 lets every channel through; otherwise only channels whose bit is set are tried.
    if (allowed != 0 && (allowed & (1u << static_cast<unsigned>(channel.channel))) == 0)
      continue;
    for (RegistryRoot root : kRuntimeRegistryRoots) {
      if (elevated && root == RegistryRoot::CurrentUser)
        continue;
      auto folder =
          registry_text(system, root, view, client_state_key(channel), kRuntimeFolderValue, false);
      // A machine entry that is missing, unusable or whose DLL is gone falls through to the user's
      // entry for the same channel, before the next channel.
      if (!folder || folder->empty())
        continue;
      std::wstring_view version = last_path_component(*folder);
      if (!is_usable_runtime_version(version))
        continue;
      std::wstring dll = join_path(*folder, kClientDllRelativePath);
      if (!system.file_exists(dll))
        continue;
      // The version is the folder's last component with the channel's suffix appended.
      return FoundRuntime{std::move(dll),
                          std::wstring(version) + std::wstring(channel.version_suffix),
                          RuntimeType::Installed};
    }
  }
  return std::nullopt;
}

std::wstring runtime_folder(const FoundRuntime& runtime) {
  const std::wstring_view dll = runtime.client_dll;
  const std::wstring_view relative = kClientDllRelativePath;
  // The separator before the relative part is checked, so a path that only ends in the same text
  // is not cut.
  if (dll.size() > relative.size() && dll.ends_with(relative) &&
      (dll[dll.size() - relative.size() - 1] == L'\\' ||
       dll[dll.size() - relative.size() - 1] == L'/'))
    return std::wstring(dll.substr(0, dll.size() - relative.size() - 1));
  return std::wstring(dll);
}

std::wstring effective_user_data_folder(RuntimeSearchSystem& system,
                                        const LoaderOverrides& overrides,
                                        const std::wstring& program_folder) {
  if (overrides.user_data_folder)
    return *overrides.user_data_folder;
  if (!program_folder.empty())
    return program_folder;
  // Example: "C:\P\app.exe" gives "C:\P\app.exe.WebView2".
  return join_path(system.executable_folder(), system.executable_name() + L".WebView2");
}

std::wstring effective_browser_arguments(const LoaderOverrides& overrides,
                                         const std::wstring& program_arguments) {
  if (!overrides.additional_browser_arguments)
    return program_arguments;
  if (program_arguments.empty())
    return *overrides.additional_browser_arguments;
  // The program's own arguments come first, then the override's, joined by a single space.
  return program_arguments + L" " + *overrides.additional_browser_arguments;
}

}  // namespace zorvik::webview2
