#pragma once

// What the program says, kept where a user can find it and send it. Every line goes to standard
// error, as it always has, and to a small file that survives the run: on Windows standard error
// usually goes nowhere, and on Linux a launcher mixes it into the journal.
//
//   // main, before anything else runs (app/shell_app.h, start_program_log):
//   register_program_log(std::make_unique<Log>(*program_log_path("site.quorin.desktop")));
//   // anywhere, on any thread:
//   program_log().say("web view main: the page's renderer failed; the page is reloaded");
//   program_log().say("no program opens " + loggable_url(uri));
//   program_log().note("Zorvik 0.1.0 started on Linux 6.1.0; WebKitGTK 2.42.2");  // the file alone
//
// What may be logged. A log is sent to other people, so it holds what helps to support the
// program and nothing the user did not mean to share:
//   - nothing from a page's content: no text, script, title, message or form value of a page,
//     and no posted message or bridge payload;
//   - no URL query string or fragment, and no user name or password in a URL, since they may
//     carry tokens: every URL goes through loggable_url, which keeps the scheme, host, port and
//     path of an address and only the scheme of anything else (a data: or javascript: URL is
//     page content);
//   - the program's own facts are welcome: versions, folders, error texts of the system and of
//     the engine, window labels, decisions and their reasons.
//
// The file: one line per call, "<UTC time> [<thread name>] <text>", for example
//   2026-05-04T09:15:02.311Z [main] refused a page's request to open ms-msdt:…
// A line is at most kLogLineBytes (a longer text is cut at a character boundary and ends with
// "…"); a line break in the text is written as "\n" or "\r" and any other control character but
// the tab as "?", so a text is always one line, on standard error too. The file is appended to with
// one write per line (O_APPEND; FILE_APPEND_DATA on Windows), so lines of two threads, or of two
// copies of the program, never mix. Before a line would take it over kLogFileBytes less
// kLogLineBytes (the room kept for fail_fast's last line), it is rotated under the log's lock:
// copied over the one older file ("zorvik.1.log" beside "zorvik.log"), then emptied. The same file
// stays open from start to end, which is what lets fail_fast write through it without allocating.
// So the two files never hold more than 2 × kLogFileBytes. A file that cannot be emptied takes no
// more lines. Two copies of the program rotating at the same moment may lose the older file's
// lines.
//
// Why one registered log rather than a Log handed to whoever writes: lines come from every layer
// and thread, through entries that carry no parameter of ours (GTK signal handlers connected
// without data, COM completions, the worker pool's responders, fail_fast itself), and the place
// they go is the same for the whole process. Threading a reference through every backend
// function would buy nothing: tests make their own Log. So main opens the program's log before
// any other thread exists and registers it once; everything reaches it through program_log(),
// and fail_fast through the writer the registration gives it (common/system/fail_fast.h). That
// one registration, set once and never undone, is all the process-wide state the log has.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zorvik {

inline constexpr std::uint64_t kLogFileBytes = 1024 * 1024;
inline constexpr std::size_t kLogLineBytes = 4096;  // time, thread and line break included

class Log {
 public:
  // Standard error alone.
  Log();
  // Standard error and the file at `path`, appended to; its folder is made with every missing
  // parent. A folder or file that cannot be made or opened costs one line on standard error,
  // "no log file at <path>: <the system's error>", and the log writes to standard error alone.
  explicit Log(std::string path);
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  // Standard error and the file: what the program has to say about a failure or a refusal.
  // Any thread.
  void say(std::string_view text);
  // The file alone: facts for whoever reads the log, such as the start-up line, that standard
  // error has never carried. Any thread.
  void note(std::string_view text);

  // The file's path; empty when this log writes to standard error alone.
  const std::string& file_path() const;

 private:
  class File;
  friend void register_program_log(std::unique_ptr<Log> log);
  // fail_fast's writer: the line with its time and thread, through the program's log file.
  static void write_fail_fast_line(std::string_view line) noexcept;

  std::unique_ptr<File> file_;
};

// The program's log: the one registered at start-up, else a log to standard error alone (in
// tests and helper programs that register none).
Log& program_log();

// Makes `log` the program's log for the rest of the process and gives fail_fast its writer.
// Once only, from main before any other thread runs; a second call ends the process through
// fail_fast. The log is never destroyed: fail_fast may write through it while the process ends.
void register_program_log(std::unique_ptr<Log> log);

// `url` as a log may carry it: for "https://ana:pw@host:8443/path?token=1#top", its scheme, host,
// port and path, then "?…" (or "#…") where a query or fragment was left out:
// "https://host:8443/path?…". Of a URL with no authority ("mailto:ana@example.com", "data:…",
// "javascript:…"), only the scheme: "mailto:…". Text without a scheme: "(not a URL)".
std::string loggable_url(std::string_view url);

}  // namespace zorvik
