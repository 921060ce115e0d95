#pragma once

// A log line as the file holds it, built in a caller's buffer without allocating, so that
// fail_fast's writer can use it as well as Log::say.
//
//   char line[kLogLineBytes];
//   std::size_t n = format_log_line(line, milliseconds_since_epoch(), "main", "text");
//   // "2026-05-04T09:15:02.311Z [main] text\n"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zorvik {

// Milliseconds since 1970-01-01T00:00:00Z, now.
std::int64_t milliseconds_since_epoch();

// "YYYY-MM-DDTHH:MM:SS.mmmZ" (24 characters, proleptic Gregorian calendar, UTC) into `out`,
// which holds at least 24; times before 1970 are taken as 1970-01-01T00:00:00.000Z and years
// after 9999 as 9999. Returns the characters written.
inline constexpr std::size_t kUtcTimestampLength = 24;
std::size_t format_utc_timestamp(std::int64_t milliseconds, std::span<char> out);

// "<time> [<thread>] <text>\n" into `out`, at most out.size() bytes with the line break (which
// must leave room for the time, the thread and "…"): a text too long is cut at a UTF-8 character
// boundary and ends with "…"; a line break is written "\n" or "\r", and any other control
// character but the tab "?". Returns the bytes written.
std::size_t format_log_line(std::span<char> out, std::int64_t milliseconds, std::string_view thread,
                            std::string_view text);

// `text` with the same replacements, not cut: what standard error gets.
void append_one_line(std::string& out, std::string_view text);

}  // namespace zorvik
