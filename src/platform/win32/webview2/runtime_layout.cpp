/*
 * Builds the channel table from runtime_channels.def with an X-macro, and provides the version
 * parsing and path helpers that the runtime search relies on; none of it touches the system.
 */
#include "platform/win32/webview2/runtime_layout.h"

namespace zorvik::webview2 {
namespace {

// The name is stringized from the channel's identifier and then widened, so each row's name reads
// exactly as its enum member.
#define ZORVIK_WIDE(text) L##text
#define ZORVIK_WIDE_NAME(name) ZORVIK_WIDE(#name)
constexpr RuntimeChannelFacts kChannels[] = {
#define ZORVIK_RUNTIME_CHANNEL(name, client_id, version_suffix)          \
  {RuntimeChannel::name, ZORVIK_WIDE_NAME(name), ZORVIK_WIDE(client_id), \
   ZORVIK_WIDE(version_suffix)},
#include "platform/win32/webview2/runtime_channels.def"
#undef ZORVIK_RUNTIME_CHANNEL
};
#undef ZORVIK_WIDE_NAME
#undef ZORVIK_WIDE

constexpr wchar_t kClientStateRoot[] = L"Software\\Microsoft\\EdgeUpdate\\ClientState\\";

bool is_separator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

}  // namespace

std::span<const RuntimeChannelFacts> runtime_channels() {
  return kChannels;
}

std::wstring client_state_key(const RuntimeChannelFacts& channel) {
  return kClientStateRoot + std::wstring(channel.client_id);
}

std::optional<RuntimeVersion> parse_runtime_version(std::wstring_view text) {
  RuntimeVersion version{};
  std::size_t part = 0;
  std::size_t digits = 0;
  for (wchar_t c : text) {
    if (c == L'.') {
      // A dot closes a part only after at least one digit, and a fifth part is refused, so "1..2",
      // ".1" and "1.2.3.4.5" all fail.
      if (digits == 0 || ++part == version.size())
        return std::nullopt;
      digits = 0;
    } else if (c >= L'0' && c <= L'9') {
      // Computed in 64 bits so a part above UINT32_MAX, such as 4294967296, is refused instead of
      // wrapping.
      std::uint64_t next = std::uint64_t{version[part]} * 10 + static_cast<std::uint32_t>(c - L'0');
      if (next > UINT32_MAX)
        return std::nullopt;
      version[part] = static_cast<std::uint32_t>(next);
      ++digits;
    } else {
      return std::nullopt;
    }
  }
  // Refuses empty text and a trailing dot; "143.0" gives {143, 0, 0, 0}.
  if (digits == 0)
    return std::nullopt;
  return version;
}

bool is_usable_runtime_version(std::wstring_view text) {
  auto version = parse_runtime_version(text);
  return version && *version >= kMinimumRuntimeVersion;
}

std::wstring join_path(std::wstring_view folder, std::wstring_view relative) {
  std::wstring path(folder);
  // An empty folder gives `relative` alone, and an empty `relative` leaves a trailing backslash:
  // "C:\a" with "" gives "C:\a\".
  if (!path.empty() && !is_separator(path.back()))
    path += L'\\';
  path += relative;
  return path;
}

std::wstring_view last_path_component(std::wstring_view path) {
  // Trailing separators go first, so "C:\x\143.0\" gives "143.0"; a path with no separator is
  // returned whole.
  while (!path.empty() && is_separator(path.back()))
    path.remove_suffix(1);
  std::size_t at = path.find_last_of(L"\\/");
  return at == std::wstring_view::npos ? path : path.substr(at + 1);
}

}  // namespace zorvik::webview2
