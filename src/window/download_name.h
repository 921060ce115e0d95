#pragma once

#include <string>
#include <string_view>

namespace zorvik {

// Names for downloads saved into the user's Downloads folder, from the name the server
// suggests. The suggestion is outside input: it never chooses a folder or a hidden file.
//
//   sanitise_download_name("../.profile")   // "_.profile"
//   numbered_download_name("report.pdf", 2) // "report (2).pdf"

// No path separators (each becomes "_"), no control characters, no leading dots or spaces,
// at most 200 bytes (cut at a character boundary); an empty result is "download".
std::string sanitise_download_name(std::string_view suggested);

// The name to try when `attempt` earlier ones are taken: the name itself for 0, otherwise
// " (n)" before the extension (the part from the last dot, unless that dot leads the name).
std::string numbered_download_name(std::string_view name, unsigned attempt);

}  // namespace zorvik
