#include "common/log/log.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "common/log/internal/log_line.h"
#include "common/log/log_location.h"
#include "common/system/fail_fast.h"
#include "common/system/file_path.h"

#ifdef _WIN32
#include "common/system/windows_text.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace zorvik {
namespace {

std::atomic<Log*> g_program_log{nullptr};

// How much of the old file a rotation copies at a time.
constexpr std::size_t kCopyChunk = 64 * 1024;

#ifdef _WIN32
using NativeFile = HANDLE;
const NativeFile kNoFile = INVALID_HANDLE_VALUE;

std::string last_error_text() {
  return system_error_text(GetLastError());
}

// One WriteFile: on a handle with FILE_APPEND_DATA and no FILE_WRITE_DATA it appends as a whole.
bool write_once(NativeFile file, std::string_view bytes) noexcept {
  DWORD written = 0;
  return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

void write_stderr(std::string_view bytes) {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err != nullptr && err != INVALID_HANDLE_VALUE)
    write_once(err, bytes);
}

NativeFile open_for_appending(const std::string& path) {
  // Read access for the rotation's copy; every sharing mode, so that a reader, a second copy of
  // the program and the rotation's truncation can open it too.
  return CreateFileW(widen(path).c_str(), FILE_APPEND_DATA | FILE_READ_DATA | SYNCHRONIZE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

void close_file(NativeFile file) {
  CloseHandle(file);
}

bool file_size(NativeFile file, std::uint64_t& size) {
  LARGE_INTEGER value{};
  if (!GetFileSizeEx(file, &value))
    return false;
  size = static_cast<std::uint64_t>(value.QuadPart);
  return true;
}

// The bytes of `from` from `at` to `end` into a new file at `path`.
bool copy_into(NativeFile from, std::uint64_t at, std::uint64_t end, const std::string& path) {
  HANDLE to = CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (to == INVALID_HANDLE_VALUE)
    return false;
  std::string chunk(kCopyChunk, '\0');
  bool ok = true;
  while (ok && at < end) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    const auto wanted = static_cast<DWORD>(std::min<std::uint64_t>(chunk.size(), end - at));
    ok = ReadFile(from, chunk.data(), wanted, &got, &where) && got > 0 &&
         write_once(to, std::string_view(chunk).substr(0, got));
    at += got;
  }
  CloseHandle(to);
  return ok;
}

// The append-only handle cannot set the file's end: a second handle on the same path can.
bool empty_file(NativeFile, const std::string& path) {
  HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  FILE_END_OF_FILE_INFO end{};
  const bool ok = SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end);
  CloseHandle(file);
  return ok;
}

#else
using NativeFile = int;
const NativeFile kNoFile = -1;

std::string last_error_text() {
  const int code = errno;
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

bool write_once(NativeFile file, std::string_view bytes) noexcept {
  return ::write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

void write_stderr(std::string_view bytes) {
  write_once(2, bytes);
}

NativeFile open_for_appending(const std::string& path) {
  // Only the user reads it: it names their folders.
  return ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

void close_file(NativeFile file) {
  ::close(file);
}

bool file_size(NativeFile file, std::uint64_t& size) {
  struct stat info {};
  if (::fstat(file, &info) != 0)
    return false;
  size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

bool copy_into(NativeFile from, std::uint64_t at, std::uint64_t end, const std::string& path) {
  const int to = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (to < 0)
    return false;
  std::string chunk(kCopyChunk, '\0');
  bool ok = true;
  while (ok && at < end) {
    const auto wanted = static_cast<size_t>(std::min<std::uint64_t>(chunk.size(), end - at));
    const ssize_t got = ::pread(from, chunk.data(), wanted, static_cast<off_t>(at));
    ok = got > 0 && write_once(to, std::string_view(chunk).substr(0, static_cast<size_t>(got)));
    at += got > 0 ? static_cast<std::uint64_t>(got) : 0;
  }
  ::close(to);
  return ok;
}

bool empty_file(NativeFile file, const std::string&) {
  return ::ftruncate(file, 0) == 0;
}
#endif

}  // namespace

// The open file, from the log's construction to its end.
class Log::File {
 public:
  File(std::string path, NativeFile file)
      : path_(std::move(path)), rotated_path_(rotated_log_path(path_)), file_(file) {}
  ~File() { close_file(file_); }

  const std::string& path() const { return path_; }

  void append(std::string_view line) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::uint64_t size = 0;
    if (!file_size(file_, size))
      return;
    if (size + line.size() > kLogFileBytes - kLogLineBytes) {
      // The older file never holds more than one file's worth, even of a file left too long
      // by something else; and no older lines are better than a file without bound.
      copy_into(file_, size > kLogFileBytes ? size - kLogFileBytes : 0, size, rotated_path_);
      if (!empty_file(file_, path_) || !file_size(file_, size) ||
          size + line.size() > kLogFileBytes - kLogLineBytes)
        return;
    }
    write_once(file_, line);
  }

  // fail_fast's line: no lock (the failing thread may hold it), no rotation (the room for this
  // line was kept).
  void append_last(std::string_view line) noexcept { write_once(file_, line); }

 private:
  std::string path_;
  std::string rotated_path_;
  NativeFile file_;
  std::mutex mutex_;  // one line or one rotation at a time
};

Log::Log() = default;

Log::Log(std::string path) {
  if (auto made = create_directories(parent_path(path)); !made) {
    say("no log file at " + path + ": " + made.error().message);
    return;
  }
  NativeFile file = open_for_appending(path);
  if (file == kNoFile) {
    say("no log file at " + path + ": " + last_error_text());
    return;
  }
  file_ = std::make_unique<File>(std::move(path), file);
}

Log::~Log() = default;

void Log::say(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  append_one_line(line, text);
  line += '\n';
  write_stderr(line);
  note(text);
}

void Log::note(std::string_view text) {
  if (!file_)
    return;
  char line[kLogLineBytes];
  const std::size_t n =
      format_log_line(line, milliseconds_since_epoch(), current_thread_name(), text);
  file_->append({line, n});
}

const std::string& Log::file_path() const {
  static const std::string kNone;
  return file_ ? file_->path() : kNone;
}

void Log::write_fail_fast_line(std::string_view text) noexcept {
  Log* log = g_program_log.load();
  if (!log || !log->file_)
    return;
  char line[kLogLineBytes];
  const std::size_t n =
      format_log_line(line, milliseconds_since_epoch(), current_thread_name(), text);
  log->file_->append_last({line, n});
}

Log& program_log() {
  if (Log* log = g_program_log.load())
    return *log;
  static Log standard_error_only;
  return standard_error_only;
}

void register_program_log(std::unique_ptr<Log> log) {
  Log* none = nullptr;
  if (!log || !g_program_log.compare_exchange_strong(none, log.get()))
    fail_fast("the program's log is registered once");
  // Never destroyed: see the declaration.
  (void)log.release();
  register_fail_fast_line_writer(&Log::write_fail_fast_line);
}

}  // namespace zorvik
