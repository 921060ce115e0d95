#pragma once

#include <string>
#include <string_view>

namespace zorvik {

// The asset-table key of a path, by Windows path rules: "/" and "\" both separate components;
// empty and "." components vanish; ".." stays (as "../"); a leading drive ("C:") or share
// ("\\server\share") prefix is copied as written. A path without a root gets "/" in front,
// except a drive-relative one ("C:x"), which keeps its drive and has no root. The key is the
// root as "/", each name followed by "/", with the last character then removed unless the key
// is just "/".
std::string asset_key(std::string_view path);

}  // namespace zorvik
