// What a log line looks like, what may be said of a URL, and where the log is kept.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "common/log/internal/log_line.h"
#include "common/log/log.h"
#include "common/log/log_location.h"

namespace zorvik {
namespace {

TEST(UtcTimestamp, CivilDatesAcrossLeapRules) {
  struct Case {
    std::int64_t milliseconds;
    const char* text;
  };
  const Case cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {946'684'799'999, "1999-12-31T23:59:59.999Z"},
      {951'782'400'000, "2000-02-29T00:00:00.000Z"},  // divisible by 400: a leap year
      {1'709'164'800'123, "2024-02-29T00:00:00.123Z"},
      {4'107'542'399'000, "2100-02-28T23:59:59.000Z"},  // divisible by 100 only: none
      {4'107'542'400'000, "2100-03-01T00:00:00.000Z"},
      {-1, "1970-01-01T00:00:00.000Z"},
      {300'000'000'000'000, "9999-12-31T23:59:59.999Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.milliseconds);
    char out[kUtcTimestampLength];
    EXPECT_EQ(std::string(out, format_utc_timestamp(c.milliseconds, out)), c.text);
  }
}

std::string line_of(std::size_t capacity, std::string_view text) {
  std::string out(capacity, '\0');
  out.resize(format_log_line(out, 1'709'164'800'123, "async runtime worker", text));
  return out;
}

TEST(LogLine, TimeThreadAndOneLineOfText) {
  EXPECT_EQ(line_of(kLogLineBytes, "no popup: tab\there"),
            "2024-02-29T00:00:00.123Z [async runtime worker] no popup: tab\there\n");
  EXPECT_EQ(line_of(kLogLineBytes, std::string("a\nb\r\nc\x01\x7F"
                                               "d\0e",
                                               11)),
            "2024-02-29T00:00:00.123Z [async runtime worker] a\\nb\\r\\nc??d?e\n");
}

// A text longer than the line is cut where a character begins, and says so; one that just fits
// is left whole.
TEST(LogLine, LongTextIsCutAtACharacterBoundary) {
  const std::string prefix = "2024-02-29T00:00:00.123Z [async runtime worker] ";
  const std::size_t room = 100 - prefix.size() - 1;
  struct Case {
    std::string text;
    std::string shown;
  };
  const std::string ellipsis = "\xE2\x80\xA6";
  const std::string e_acute = "\xC3\xA9";
  const Case cases[] = {
      {std::string(room, 'x'), std::string(room, 'x')},
      {std::string(room + 1, 'x'), std::string(room - 3, 'x') + ellipsis},
      // The ellipsis would fall inside the two bytes of "é": the whole character goes.
      {std::string(room - 4, 'x') + e_acute + "yyy", std::string(room - 4, 'x') + ellipsis},
      {std::string(room - 5, 'x') + e_acute + "yyyy",
       std::string(room - 5, 'x') + e_acute + ellipsis},
      // An escaped line break that no longer fits is not split either.
      {std::string(room - 4, 'x') + "\n\n\n", std::string(room - 4, 'x') + ellipsis},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string line = line_of(100, c.text);
    EXPECT_EQ(line, prefix + c.shown + "\n");
    EXPECT_LE(line.size(), 100u);
  }
}

TEST(LoggableUrl, KeepsWhereAndDropsWhatMayCarryTokens) {
  struct Case {
    const char* url;
    const char* shown;
  };
  const Case cases[] = {
      {"https://quorin.site/vantor/", "https://quorin.site/vantor/"},
      {"https://user:secret@quorin.site:8443/a/b?token=abc#top",
       "https://quorin.site:8443/a/b?\xE2\x80\xA6"},
      {"https://quorin.site/reset#access_token=abc", "https://quorin.site/reset#\xE2\x80\xA6"},
      {"https://quorin.site?x=1", "https://quorin.site?\xE2\x80\xA6"},
      {"http://a@b@host/p", "http://host/p"},
      {"file:///home/ana/report.pdf", "file:///home/ana/report.pdf"},
      {"orvane://localhost/index.html?v=2", "orvane://localhost/index.html?\xE2\x80\xA6"},
      // Without an authority the rest may be anything the page wrote.
      {"mailto:ana@example.com?subject=hi", "mailto:\xE2\x80\xA6"},
      {"data:text/html,<p>secret</p>", "data:\xE2\x80\xA6"},
      {"javascript:alert(document.cookie)", "javascript:\xE2\x80\xA6"},
      {"ms-msdt:/id PCWDiagnostic", "ms-msdt:\xE2\x80\xA6"},
      {"", "(not a URL)"},
      {"/relative/path?x", "(not a URL)"},
      {"1http://x", "(not a URL)"},
      {"no colon at all", "(not a URL)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(loggable_url(c.url), c.shown);
  }
}

TEST(LogLocation, RotatedFileSitsBesideTheLog) {
  EXPECT_EQ(rotated_log_path("/home/ana/.local/state/site.quorin.desktop/zorvik.log"),
            "/home/ana/.local/state/site.quorin.desktop/zorvik.1.log");
  EXPECT_EQ(rotated_log_path("/var/x.log/trace"), "/var/x.log/trace.1");
  EXPECT_EQ(rotated_log_path("/var/.log"), "/var/.log.1");
}

// The XDG base directory rules: an absolute XDG_STATE_HOME, else ~/.local/state.
TEST(LogLocation, StateFolderOfTheUser) {
  struct Case {
    std::optional<std::string> state_home;
    std::optional<std::string> home;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"/tmp/state", "/home/ana", "/tmp/state/site.quorin.desktop/zorvik.log"},
      {std::nullopt, "/home/ana", "/home/ana/.local/state/site.quorin.desktop/zorvik.log"},
      {"", "/home/ana", "/home/ana/.local/state/site.quorin.desktop/zorvik.log"},
      {"relative/state", "/home/ana", "/home/ana/.local/state/site.quorin.desktop/zorvik.log"},
  };
  const char* saved_state = getenv("XDG_STATE_HOME");
  const char* saved_home = getenv("HOME");
  const std::optional<std::string> state_before =
      saved_state ? std::optional<std::string>(saved_state) : std::nullopt;
  const std::optional<std::string> home_before =
      saved_home ? std::optional<std::string>(saved_home) : std::nullopt;
  auto set = [](const char* name, const std::optional<std::string>& value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state_home.value_or("(unset)"));
    set("XDG_STATE_HOME", c.state_home);
    set("HOME", c.home);
    EXPECT_EQ(program_log_path("site.quorin.desktop"), c.path);
  }
  set("XDG_STATE_HOME", state_before);
  set("HOME", home_before);
}

}  // namespace
}  // namespace zorvik
