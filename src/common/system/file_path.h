#pragma once

#include <string>
#include <string_view>

#include "common/system/expected.h"

namespace zorvik {

// Paths are UTF-8 text in the platform's own form. The lexical functions below never touch the
// file system; on Windows both "\" and "/" separate, a drive ("C:") or a "\\server\share" prefix
// is part of the root, and the separator they write is "\".
//
//   join_path("/home/u/.local/share", "cache")      // "/home/u/.local/share/cache"
//   path_is_inside("/a/b/../c", "/a")                // true
//   path_is_inside("/a/bc", "/a/b")                  // false: whole components only
//
// The standard library's path type is not used: on Windows it pulls the locale machinery of the
// C++ library into the executable, about half of its size.
enum class PathStyle { Posix, Windows };

#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::Posix;
#endif

// `relative` appended to `base` with one separator; an absolute `relative` (or, on Windows, one
// with a root of any kind) is returned as it is.
std::string join_path(std::string_view base, std::string_view relative,
                      PathStyle style = kNativePathStyle);

// The path without its last component, as written ("/a/b" → "/a", "/a" → "/", "a" → "").
std::string parent_path(std::string_view path, PathStyle style = kNativePathStyle);

// Whether `candidate` names `base` or something below it, compared component by component after
// "." and ".." are resolved lexically; roots must match exactly.
bool path_is_inside(std::string_view candidate, std::string_view base,
                    PathStyle style = kNativePathStyle);

// Creates the folder with every missing parent; a folder already there is success. The error is
// the system's text with the code: "Not a directory (os error 20)".
Expected<void> create_directories(std::string_view path);

}  // namespace zorvik
