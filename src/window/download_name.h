#pragma once

#include <string>
#include <string_view>

namespace zorvik {

// Names for downloads saved into the user's Downloads folder, from the name the server
// suggests, and what the user is told of a finished one. The suggestion is outside input: it
// never chooses a folder or a hidden file, and what the user reads is what is saved.
//
//   sanitise_download_name("../.profile")          // "_.profile"
//   sanitise_download_name("report\u202Efdp.sh")   // "reportfdp.sh", not "reportsh.pdf"
//   numbered_download_name("report.pdf", 2)        // "report (2).pdf"

// The longest name saved, in bytes; the numbering adds at most " (9999)".
inline constexpr std::size_t kLongestDownloadName = 200;

// No path separators (each becomes "_"); no control or format characters (bidi overrides and
// isolates, zero-width characters, …: common/text/invisible_characters.h); ill-formed UTF-8
// becomes U+FFFD; no leading dots or spaces; at most kLongestDownloadName bytes, cut at a
// character boundary before the extension, which stays whole unless it is longer than half the
// limit. An empty result is "download".
std::string sanitise_download_name(std::string_view suggested);

// The name to try when `attempt` earlier ones are taken: the name itself for 0, otherwise
// " (n)" before the extension (the part from the last dot, unless that dot leads the name).
std::string numbered_download_name(std::string_view name, unsigned attempt);

// What the desktop's notification says of a download saved as `name` (plain text). A desktop
// launcher (".desktop") is saved as a plain file, never executable, and the notice says so.
struct DownloadNotice {
  std::string summary;
  std::string body;
};
DownloadNotice finished_download_notice(std::string_view name);

}  // namespace zorvik
