// The log on a real file system: its lines, its bound, its threads, a folder it cannot use, and
// fail_fast's last line.
#include "common/log/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <thread>
#include <vector>

#include "common/log/internal/log_line.h"
#include "common/log/log_location.h"
#include "common/system/fail_fast.h"

namespace zorvik {
namespace {

namespace fs = std::filesystem;

const std::string kTime = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)";

std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "the text does not end with a whole line";
  return lines;
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("zorvik-log-test-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A folder that does not exist yet: the log makes it.
  std::string log_path() const { return (folder_ / "state" / "zorvik.log").string(); }

  fs::path folder_;
};

TEST_F(LogTest, SayGoesToStandardErrorAndTheFileNoteToTheFileAlone) {
  set_current_thread_name("main");
  ::testing::internal::CaptureStderr();
  {
    Log log(log_path());
    EXPECT_EQ(log.file_path(), log_path());
    log.say("refused a page's request\nto open x:");
    log.note("Zorvik 0.1.0 on Linux");
  }
  {
    Log next_run(log_path());  // appends: what an earlier run said stays
    next_run.note("Zorvik 0.1.0 on Linux");
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "refused a page's request\\nto open x:\n");
  const auto lines = lines_of(log_path());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(std::regex_match(
      lines[0], std::regex(kTime + R"( \[main\] refused a page's request\\nto open x:)")))
      << lines[0];
  EXPECT_TRUE(
      std::regex_match(lines[1], std::regex(kTime + R"( \[main\] Zorvik 0\.1\.0 on Linux)")))
      << lines[1];
  EXPECT_EQ(lines[2].substr(kUtcTimestampLength), lines[1].substr(kUtcTimestampLength));
}

// Lines numbered in order across the older file and the current one, with none missing at the
// joint; both files within their bound after every line, and the rotation at the cap, not before.
TEST_F(LogTest, RotatesIntoOneOlderFileAtTheCap) {
  Log log(log_path());
  const std::string older = rotated_log_path(log_path());
  std::uintmax_t previous = 0;
  std::vector<int> first_numbers;  // of the current file after each rotation
  for (int i = 0; i < 25'000; ++i) {
    log.note("line " + std::to_string(i) + " " + std::string(60, 'x'));
    const std::uintmax_t size = fs::file_size(log_path());
    ASSERT_LE(size, kLogFileBytes - kLogLineBytes) << "line " << i;
    if (size < previous) {
      first_numbers.push_back(i);
      ASSERT_GT(fs::file_size(older), kLogFileBytes - kLogLineBytes - 200) << "rotated early";
      ASSERT_LE(fs::file_size(older), kLogFileBytes);
    }
    previous = size;
  }
  ASSERT_EQ(first_numbers.size(), 2u);

  auto number = [](const std::string& line) {
    const std::size_t at = line.find("] line ") + 7;
    return std::stoi(line.substr(at, line.find(' ', at) - at));
  };
  const auto older_lines = lines_of(older);
  const auto current_lines = lines_of(log_path());
  ASSERT_FALSE(older_lines.empty());
  ASSERT_FALSE(current_lines.empty());
  // The older file is the second rotation's: the first one's lines are gone.
  EXPECT_EQ(number(older_lines.front()), first_numbers[0]);
  EXPECT_EQ(number(older_lines.back()) + 1, first_numbers[1]);
  EXPECT_EQ(number(current_lines.front()), first_numbers[1]);
  EXPECT_EQ(number(current_lines.back()), 24'999);
  for (std::size_t i = 1; i < older_lines.size(); ++i)
    ASSERT_EQ(number(older_lines[i]), number(older_lines[i - 1]) + 1);
}

// Two threads saying long lines at once, through two rotations: on standard error and in both
// files every line is one thread's whole line, and each thread's lines keep their order.
TEST_F(LogTest, TwoThreadsNeverMixWithinALine) {
  constexpr int kLines = 6000;
  Log log(log_path());
  ::testing::internal::CaptureStderr();
  auto writer = [&log](char mark, const char* name) {
    set_current_thread_name(name);
    for (int i = 0; i < kLines; ++i)
      log.say(std::string(150, mark) + " " + std::to_string(i));
  };
  std::thread a(writer, 'a', "writer a");
  std::thread b(writer, 'b', "writer b");
  a.join();
  b.join();
  const std::string err = ::testing::internal::GetCapturedStderr();

  auto check_order = [](const std::vector<std::string>& texts, bool all) {
    const std::regex text(R"(([ab])\1{149} (\d+))");
    int next[2] = {-1, -1};
    for (const std::string& t : texts) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(t, m, text)) << t.substr(0, 200);
      int& expected = next[m[1].str()[0] - 'a'];
      const int n = std::stoi(m[2].str());
      if (all || expected >= 0) {
        ASSERT_EQ(n, expected < 0 ? 0 : expected) << t.substr(0, 200);
      }
      expected = n + 1;
    }
    if (all) {
      EXPECT_EQ(next[0] + next[1], 2 * kLines);
    }
  };
  check_order(split_lines(err), true);

  std::vector<std::string> texts;
  const std::regex line(kTime + R"( \[writer ([ab])\] (\1.*))");
  for (const std::string& path : {rotated_log_path(log_path()), log_path()}) {
    for (const std::string& l : lines_of(path)) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(l, m, line)) << l.substr(0, 200);
      texts.push_back(m[2].str());
    }
  }
  check_order(texts, false);
  EXPECT_GT(texts.size(), static_cast<std::size_t>(kLines / 2));
}

// A log that cannot have its file says so once on standard error and goes on without it.
TEST_F(LogTest, UnusableFolderCostsOneLineOnStandardError) {
  std::ofstream((folder_ / "a file").string()) << "not a folder";
  fs::create_directories(folder_ / "taken" / "zorvik.log");
  struct Case {
    const char* name;
    fs::path path;
  };
  const Case cases[] = {
      {"folder is a file", folder_ / "a file" / "zorvik.log"},
      {"a parent is a file", folder_ / "a file" / "deeper" / "zorvik.log"},
      {"the log is a folder", folder_ / "taken" / "zorvik.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    {
      Log log(c.path.string());
      EXPECT_EQ(log.file_path(), "");
      log.say("still said");
      log.note("not said anywhere");
    }
    const auto lines = split_lines(::testing::internal::GetCapturedStderr());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("no log file at " + c.path.string() + ": ")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(")")) << "the system's error and its code: " << lines[0];
    EXPECT_EQ(lines[1], "still said");
  }
}

// What a report quotes: the last lines across the older file and the current one.
TEST_F(LogTest, LastLinesComeFromTheOlderFileWhenTheLogHoldsTooFew) {
  auto numbered = [](int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i)
      text += "line " + std::to_string(i) + "\n";
    return text;
  };
  auto expected = [](int from, int to) {
    std::vector<std::string> lines;
    for (int i = from; i <= to; ++i)
      lines.push_back("line " + std::to_string(i));
    return lines;
  };
  struct Case {
    const char* name;
    std::optional<std::string> older;
    std::optional<std::string> current;
    std::vector<std::string> last;
  };
  const Case cases[] = {
      {"both files", numbered(1, 40), numbered(41, 60), expected(11, 60)},
      {"the log alone has enough", numbered(1, 40), numbered(41, 100), expected(51, 100)},
      {"no older file", std::nullopt, numbered(1, 7), expected(1, 7)},
      {"the last line cut short", std::nullopt, numbered(1, 3) + "line 4", expected(1, 4)},
      {"no log yet", std::nullopt, std::nullopt, {}},
  };
  const fs::path folder = folder_ / "logs";
  const std::string path = (folder / "zorvik.log").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    if (c.older)
      std::ofstream(rotated_log_path(path), std::ios::binary) << *c.older;
    if (c.current)
      std::ofstream(path, std::ios::binary) << *c.current;
    EXPECT_EQ(last_log_lines(path, 50), c.last);
  }
}

using LogDeathTest = LogTest;

TEST_F(LogDeathTest, FailFastLeavesItsMessageAsTheLastLine) {
  EXPECT_DEATH(
      {
        set_current_thread_name("main");
        register_program_log(std::make_unique<Log>(log_path()));
        program_log().say("before");
        fail_fast("boom: reason");
      },
      "^before\nthread 'main' failed at .*log_test\\.cpp:[0-9]+:[0-9]+: boom: reason\n$");
  const auto lines = lines_of(log_path());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(
      lines.back(),
      std::regex(kTime +
                 R"( \[main\] thread 'main' failed at .*log_test\.cpp:\d+:\d+: boom: reason)")))
      << lines.back();
}

// The room kept below the cap takes fail_fast's line, however long its message: the file never
// grows past its bound, and fail_fast does not rotate.
TEST_F(LogDeathTest, FailFastLineFitsTheRoomKeptForIt) {
  const std::string older = rotated_log_path(log_path());
  EXPECT_DEATH(
      {
        register_program_log(std::make_unique<Log>(log_path()));
        const std::string filler(1000, 'f');
        while (fs::file_size(log_path()) + 1100 < kLogFileBytes - kLogLineBytes)
          program_log().note(filler);
        fail_fast(std::string(3 * kLogLineBytes, 'z'));
      },
      "failed at");
  EXPECT_FALSE(fs::exists(older));
  const std::uintmax_t size = fs::file_size(log_path());
  EXPECT_LE(size, kLogFileBytes);
  EXPECT_GT(size, kLogFileBytes - kLogLineBytes);
  EXPECT_NE(lines_of(log_path()).back().find("failed at"), std::string::npos);
}

TEST(ProgramLogDeathTest, IsRegisteredOnce) {
  EXPECT_DEATH(
      {
        register_program_log(std::make_unique<Log>());
        register_program_log(std::make_unique<Log>());
      },
      "the program's log is registered once");
}

}  // namespace
}  // namespace zorvik
