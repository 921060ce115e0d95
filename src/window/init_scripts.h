#pragma once

#include <string>
#include <string_view>

// The scripts a web view runs in every page before the page's own, as engines install them.

namespace zorvik {

// Wraps a script so that it runs in a page's top-level frame only, for engines whose
// initialization scripts also run in sub-frames (WebView2's do; WebKitGTK's are installed for the
// top frame alone).
std::string main_frame_only(std::string_view script);

}  // namespace zorvik
