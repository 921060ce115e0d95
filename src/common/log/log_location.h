#pragma once

// Where the program's log is kept: the user's own folders for the application's data or state,
// never beside the executable (which a user may not be able to write, and which a per-machine
// install shares between users).
//
//   program_log_path("site.quorin.desktop")
//     // Windows: "C:\Users\ana\AppData\Local\site.quorin.desktop\logs\zorvik.log"
//     // Linux:   "/home/ana/.local/state/site.quorin.desktop/zorvik.log"
//   rotated_log_path("/home/ana/.local/state/site.quorin.desktop/zorvik.log")
//     // "/home/ana/.local/state/site.quorin.desktop/zorvik.1.log"
//   last_log_lines(*program_log_path("site.quorin.desktop"), 50)  // for a report

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

// Windows: the local application-data known folder (%LOCALAPPDATA%), then `identifier`, "logs"
// and "zorvik.log". Linux: $XDG_STATE_HOME (or "~/.local/state" when it is unset, empty or not
// absolute, as the XDG base directory rules say), then `identifier` and "zorvik.log". Nothing
// when the system names no such folder (no home folder at all).
std::optional<std::string> program_log_path(std::string_view identifier);

// The one older file a log is rotated into: "1" before the extension ("zorvik.1.log"), or
// ".1" after a name that has none.
std::string rotated_log_path(std::string_view path);

// The last `count` lines of the log at `path`, oldest first, without their line breaks: from
// the log and, when it holds fewer, the older file before it. Files that do not exist or cannot
// be read count as empty; a file a running program is writing can be read.
std::vector<std::string> last_log_lines(std::string_view path, std::size_t count);

}  // namespace zorvik
