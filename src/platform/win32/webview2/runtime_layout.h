#pragma once

// How an installed WebView2 runtime is laid out and started, as Microsoft's loader finds it. None
// of this is documented by Microsoft: it was observed, and a runtime release may change it. Every
// such fact lives here (and the channels in runtime_channels.def), so a change is mended in one
// place. Portable: no Windows header, so the rules are tested on every platform.
//
//   auto version = parse_runtime_version(L"143.0.3650.58");  // {143, 0, 3650, 58}
//   is_usable_runtime_version(L"86.0.615.9");                // false: below the minimum

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zorvik::webview2 {

enum class RuntimeChannel {
#define ZORVIK_RUNTIME_CHANNEL(name, client_id, version_suffix) name,
#include "platform/win32/webview2/runtime_channels.def"
#undef ZORVIK_RUNTIME_CHANNEL
};

struct RuntimeChannelFacts {
  RuntimeChannel channel;
  std::wstring_view name;
  std::wstring_view client_id;       // EdgeUpdate's id of the channel, braces included
  std::wstring_view version_suffix;  // appended to the version the probe reports
};

// Every channel, most stable first: the default search order.
std::span<const RuntimeChannelFacts> runtime_channels();

// The registry hives searched for a channel's runtime, in this order: the machine's install
// first, then the user's, so a stale per-user copy never shadows the machine's. Both are read in
// the 32-bit view of the registry (KEY_WOW64_32KEY).
enum class RegistryRoot { CurrentUser, LocalMachine };
inline constexpr std::array<RegistryRoot, 2> kRuntimeRegistryRoots = {RegistryRoot::LocalMachine,
                                                                      RegistryRoot::CurrentUser};
inline constexpr bool kRuntimeRegistryIn32BitView = true;

// The key of a channel's installation state; its string value `kRuntimeFolderValue` holds the
// full path of the runtime's version folder, whose last component is the version.
std::wstring client_state_key(const RuntimeChannelFacts& channel);
inline constexpr wchar_t kRuntimeFolderValue[] = L"EBWebView";

// The client DLL, relative to a version folder or to a fixed-version runtime folder.
#if defined(__aarch64__) || defined(_M_ARM64)
inline constexpr wchar_t kClientDllRelativePath[] = L"EBWebView\\arm64\\EmbeddedBrowserWebView.dll";
#elif defined(__i386__) || defined(_M_IX86)
inline constexpr wchar_t kClientDllRelativePath[] = L"EBWebView\\x86\\EmbeddedBrowserWebView.dll";
#else
inline constexpr wchar_t kClientDllRelativePath[] = L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";
#endif

// A fixed-version runtime's version, from its client DLL's version resource.
inline constexpr wchar_t kClientDllVersionResource[] =
    L"\\StringFileInfo\\040904B0\\ProductVersion";

// The oldest runtime that the internal entry point is known to start.
using RuntimeVersion = std::array<std::uint32_t, 4>;
inline constexpr RuntimeVersion kMinimumRuntimeVersion = {86, 0, 616, 0};

// The client DLL's export that creates an environment:
//   HRESULT __stdcall (bool checkRunningInstance, int runtimeType, PCWSTR userDataFolder,
//                      IUnknown* environmentOptions,
//                      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler)
inline constexpr char kInternalEntryPoint[] = "CreateWebViewEnvironmentWithOptionsInternal";
enum class RuntimeType : int { Installed = 0, Fixed = 1 };
// Another runtime already running on the same data folder takes the creation over, as the
// loader asks.
inline constexpr bool kCheckRunningInstance = true;
// Microsoft's loader tries a failed creation once more before reporting it.
inline constexpr int kEnvironmentCreationAttempts = 2;

// A dotted version of one to four decimal numbers (missing parts are 0); nothing otherwise.
std::optional<RuntimeVersion> parse_runtime_version(std::wstring_view text);
// At least kMinimumRuntimeVersion.
bool is_usable_runtime_version(std::wstring_view text);

// `folder` joined with `relative` by one backslash.
std::wstring join_path(std::wstring_view folder, std::wstring_view relative);
// The last component of a path, trailing separators ignored.
std::wstring_view last_path_component(std::wstring_view path);

}  // namespace zorvik::webview2
