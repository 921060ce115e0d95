#include "content/asset_key.h"

#include "common/text/ascii.h"

namespace zorvik {
namespace {

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

// Length of the component starting at `from` (up to the next separator or the end).
std::size_t component_end(std::string_view path, std::size_t from) {
  while (from < path.size() && !is_separator(path[from]))
    ++from;
  return from;
}

struct Prefix {
  std::size_t length = 0;
  bool implies_root = false;  // a share prefix is rooted even without a separator after it
};

Prefix parse_prefix(std::string_view path) {
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    // \\server\share (also \\.\device and \\?\..., which have the same shape).
    const std::size_t server_end = component_end(path, 2);
    if (server_end == 2 || server_end == path.size())
      return {};
    const std::size_t share_end = component_end(path, server_end + 1);
    if (share_end == server_end + 1)
      return {};
    return {share_end, true};
  }
  if (path.size() >= 2 && is_ascii_alpha(path[0]) && path[1] == ':')
    return {2, false};
  return {};
}

}  // namespace

std::string asset_key(std::string_view path) {
  const Prefix prefix = parse_prefix(path);
  std::string key(path.substr(0, prefix.length));
  std::string_view rest = path.substr(prefix.length);
  const bool physical_root = !rest.empty() && is_separator(rest.front());
  // A drive-relative path keeps its drive and gets no root; any other rootless path gets one.
  const bool drive_relative = prefix.length != 0 && !prefix.implies_root && !physical_root;
  if (!drive_relative)
    key += '/';

  std::size_t at = 0;
  while (at < rest.size()) {
    const std::size_t end = component_end(rest, at);
    const std::string_view component = rest.substr(at, end - at);
    if (component == "..") {
      key += "../";
    } else if (!component.empty() && component != ".") {
      key += component;
      key += '/';
    }
    at = end + 1;
  }
  if (key != "/")
    key.pop_back();
  return key;
}

}  // namespace zorvik
