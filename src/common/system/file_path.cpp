/*
 * Path text is handled lexically for both path styles, and create_directories is the only code
 * here that touches the file system. root_length measures how much of a path is its root, and
 * join_path, parent_path and normalised all start from that point, so none of them splits a root
 * or walks above it. normalised reduces a path to its root text plus a list of components, with
 * "." dropped and ".." resolved. Those components are views into the caller's text, so they are
 * valid only while that text is.
 */
#include "common/system/file_path.h"

#include <cerrno>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include "common/system/windows_text.h"
#else
#include <sys/stat.h>
#endif

namespace zorvik {
namespace {

// On Windows both slashes separate, but on Posix only '/' does, so a backslash is an ordinary
// character in a Posix name.
bool is_separator(char c, PathStyle style) {
  return c == '/' || (style == PathStyle::Windows && c == '\\');
}

char separator(PathStyle style) {
  return style == PathStyle::Windows ? '\\' : '/';
}

// Length of the root: a drive or "\\server" on Windows, then the separators that follow.
std::size_t root_length(std::string_view path, PathStyle style) {
  std::size_t i = 0;
  if (style == PathStyle::Windows) {
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
      i = 2;
    } else if (path.size() > 2 && is_separator(path[0], style) && is_separator(path[1], style) &&
               !is_separator(path[2], style)) {
      // For "\\srv\share\x" the root is "\\srv\", six characters: the two leading separators, the
      // server name and the separators after it. A path starting with three separators is not read
      // as a server; its root is just those separators.
      i = 2;
      while (i < path.size() && !is_separator(path[i], style))
        ++i;
    }
  }
  // All the separators after a drive or server count as root. So "C:\x" has a root of three
  // characters and "C:x" a root of two, while on Posix "/a" has one and "a" has none.
  while (i < path.size() && is_separator(path[i], style))
    ++i;
  return i;
}

struct Lexical {
  std::string root;  // separators written in the style's own form, runs collapsed
  std::vector<std::string_view> components;
};

Lexical normalised(std::string_view path, PathStyle style) {
  Lexical out;
  const std::size_t root = root_length(path, style);
  for (std::size_t i = 0; i < root; ++i) {
    char c = is_separator(path[i], style) ? separator(style) : path[i];
    // A run of separators collapses to one, except in the first two positions, which keeps the
    // leading pair of a server root: on Posix, "///a" gives the root "//".
    if (c == separator(style) && !out.root.empty() && out.root.back() == c && i > 1)
      continue;
    out.root.push_back(c);
  }
  // Only a root ending in a separator stops ".." from climbing. So "/a/../../b" becomes [b], while
  // "a/../../b" and the drive-relative "C:.." keep their leading "..".
  const bool rooted = root > 0 && is_separator(path[root - 1], style);
  std::size_t start = root;
  // The loop bound includes path.size() so the last part is visited. Empty parts, from doubled or
  // trailing separators, are skipped like ".".
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !is_separator(path[end], style))
      ++end;
    std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      if (!out.components.empty() && out.components.back() != "..")
        out.components.pop_back();
      else if (!rooted)
        out.components.push_back(part);
    } else if (!part.empty() && part != ".") {
      out.components.push_back(part);
    }
    start = end + 1;
  }
  return out;
}

}  // namespace

std::string join_path(std::string_view base, std::string_view relative, PathStyle style) {
  // Any root in `relative`, even the drive-relative "C:x", makes it win over base. An empty base
  // also returns `relative` unchanged.
  if (base.empty() || root_length(relative, style) > 0)
    return std::string(relative);
  std::string joined(base);
  // A base already ending in a separator gets none added, so ("a/", "b") gives "a/b".
  if (!is_separator(joined.back(), style))
    joined.push_back(separator(style));
  joined.append(relative);
  return joined;
}

std::string parent_path(std::string_view path, PathStyle style) {
  const std::size_t root = root_length(path, style);
  std::size_t end = path.size();
  // Trailing separators go first, then the last component, then the separators before it, never
  // reaching into the root. So "/a/b/" gives "/a", and "/" or "C:\" gives itself.
  while (end > root && is_separator(path[end - 1], style))
    --end;
  if (end == root)
    return std::string(path.substr(0, root));
  while (end > root && !is_separator(path[end - 1], style))
    --end;
  while (end > root && is_separator(path[end - 1], style))
    --end;
  return std::string(path.substr(0, end));
}

bool path_is_inside(std::string_view candidate, std::string_view base, PathStyle style) {
  // Roots are compared byte for byte after separators are normalised, so "C:" and "c:" differ.
  // Then base's components must begin the candidate's: "/a/b/../c" gives [a, c], which starts with
  // [a].
  const Lexical c = normalised(candidate, style);
  const Lexical b = normalised(base, style);
  if (c.root != b.root || c.components.size() < b.components.size())
    return false;
  for (std::size_t i = 0; i < b.components.size(); ++i)
    if (c.components[i] != b.components[i])
      return false;
  return true;
}

Expected<void> create_directories(std::string_view path) {
  // Each prefix that ends a component, parents first; one that exists as a folder is fine.
  const std::size_t root = root_length(path, kNativePathStyle);
  // Each end index at a separator, or at the path's end, marks a prefix to create. An end at the
  // root or right after another separator is skipped, so "/a//b" tries "/a" and then "/a//b".
  for (std::size_t end = root; end <= path.size(); ++end) {
    if (end < path.size() && !is_separator(path[end], kNativePathStyle))
      continue;
    if (end == root || is_separator(path[end - 1], kNativePathStyle))
      continue;
    const std::string prefix(path.substr(0, end));
#ifdef _WIN32
    const std::wstring wide = widen(prefix);
    if (!CreateDirectoryW(wide.c_str(), nullptr)) {
      const DWORD code = GetLastError();
      const DWORD attributes = GetFileAttributesW(wide.c_str());
      // A failed creation still counts as success when the prefix is a folder, whether it existed
      // already or another process made it.
      if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return make_error(system_error_text(code == ERROR_ALREADY_EXISTS ? ERROR_DIRECTORY : code));
    }
#else
    if (::mkdir(prefix.c_str(), 0777) != 0) {
      int code = errno;
      struct stat info {};
      // When something other than a folder sits at the prefix, EEXIST is reported as ENOTDIR, so
      // the error names the real obstacle.
      if (::stat(prefix.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        if (code == EEXIST)
          code = ENOTDIR;
        return make_error(std::string(std::strerror(code)) + " (os error " + std::to_string(code) +
                          ")");
      }
    }
#endif
  }
  // An empty path, or one that is only a root, creates nothing and succeeds.
  return {};
}

}  // namespace zorvik
