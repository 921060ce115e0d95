/*
 * Finds where the program's log lives and reads it back. On Windows program_log_path builds the
 * path under the local application-data folder; elsewhere it uses XDG_STATE_HOME, or
 * ~/.local/state under the home folder. rotated_log_path derives the older file's name from the
 * current one. last_log_lines reads the older file and then the current one, each in full, keeping
 * only the newest lines.
 */
#include "common/log/log_location.h"

#include "common/system/file_path.h"

#include <deque>

#ifdef _WIN32
#include <windows.h>

#include "common/system/user_folders.h"
#include "common/system/windows_text.h"
#else
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>
#endif

namespace zorvik {
namespace {

constexpr std::string_view kFileName = "zorvik.log";
constexpr std::string_view kExtension = ".log";

// The whole file, shared with a program that may be writing it; empty when it cannot be read.
std::string read_whole_file(const std::string& path) {
  std::string text;
  char chunk[64 * 1024];
#ifdef _WIN32
  HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return text;
  DWORD got = 0;
  // A failed read ends the loop just as end of file does, so the text holds whatever was read
  // before the failure.
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
    text.append(chunk, got);
  CloseHandle(file);
#else
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0)
    return text;
  ssize_t got = 0;
  while ((got = ::read(file, chunk, sizeof chunk)) > 0)
    text.append(chunk, static_cast<std::size_t>(got));
  ::close(file);
#endif
  return text;
}

#ifndef _WIN32
std::optional<std::string> home_folder() {
  // A set, non-empty HOME wins; the password database is asked only without it.
  if (const char* home = std::getenv("HOME"); home && *home)
    return home;
  // This 16 KiB buffer holds the entry's strings; a record that needs more makes getpwuid_r fail,
  // and the result is then nothing.
  std::vector<char> buffer(16 * 1024);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir)
    return std::string(found->pw_dir);
  return std::nullopt;
}

std::optional<std::string> state_home() {
  // Only an absolute XDG_STATE_HOME is taken; an empty or relative one falls back to
  // ~/.local/state.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
    return state;
  if (auto home = home_folder())
    return join_path(join_path(*home, ".local"), "state");
  return std::nullopt;
}
#endif

}  // namespace

std::optional<std::string> program_log_path(std::string_view identifier) {
#ifdef _WIN32
  auto base = local_application_data_folder();
  if (!base)
    return std::nullopt;
  return join_path(join_path(join_path(*base, identifier), "logs"), kFileName);
#else
  auto base = state_home();
  if (!base)
    return std::nullopt;
  return join_path(join_path(*base, identifier), kFileName);
#endif
}

std::vector<std::string> last_log_lines(std::string_view path, std::size_t count) {
  std::deque<std::string> lines;
  // The rotated file is read first, so its older lines come before the current file's lines in the
  // result.
  for (const std::string& file : {rotated_log_path(path), std::string(path)}) {
    const std::string text = read_whole_file(file);
    std::size_t start = 0;
    // A trailing line break adds no empty last line, since start then equals the size; an empty
    // line inside the text still becomes an empty entry.
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos)
        end = text.size();
      lines.push_back(text.substr(start, end - start));
      // The deque never keeps more than count lines and drops the oldest first: with count 2 and
      // lines a, b, c it ends as b, c; with count 0 it keeps nothing.
      if (lines.size() > count)
        lines.pop_front();
      start = end + 1;
    }
  }
  return {lines.begin(), lines.end()};
}

std::string rotated_log_path(std::string_view path) {
  // With no separator, find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
  // name.
  const std::string_view name = path.substr(path.find_last_of(kNativePathStyle == PathStyle::Windows
                                                                  ? std::string_view("/\\")
                                                                  : std::string_view("/")) +
                                            1);
  // The name must be longer than ".log": "zorvik.log" becomes "zorvik.1.log", but a file named
  // just ".log" becomes ".log.1".
  if (name.size() > kExtension.size() && name.ends_with(kExtension))
    return std::string(path.substr(0, path.size() - kExtension.size())) + ".1" +
           std::string(kExtension);
  return std::string(path) + ".1";
}

}  // namespace zorvik
