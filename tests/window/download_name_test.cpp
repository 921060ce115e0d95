/*
 * Tests download naming. `sanitise_download_name` turns a suggested name into one visible file
 * name, `numbered_download_name` adds a counter when a name is taken, and
 * `finished_download_notice` builds the text of the finished-download notification. Each test is a
 * table of inputs and expected outputs, traced by the input.
 */
#include "window/download_name.h"

#include <gtest/gtest.h>

#include <string>

namespace zorvik {
namespace {

// Builds long runs of a multibyte character for the cut-at-the-limit cases.
std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += text;
  return out;
}

// The rows expect these rules. Separators become underscores, so no path leaves the folder.
// Leading dots and spaces go, so no hidden file results. Control and format characters are
// dropped, and invalid bytes become U+FFFD. An empty result is "download". The name is cut to 200
// bytes at a character boundary, and an extension of up to half the limit is kept. For example,
// 150 "é" (300 bytes) plus ".pdf" keeps 98 of them: 196 + 4 = 200 bytes.
TEST(DownloadName, SuggestionsNeverChooseAFolderOrAHiddenFile) {
  const struct {
    std::string suggested;
    std::string saved;
  } rows[] = {
      {"report.pdf", "report.pdf"},
      {"Quarterly report ä.xlsx", "Quarterly report ä.xlsx"},
      {"../../.bashrc", "_.._.bashrc"},
      {"/etc/passwd", "_etc_passwd"},
      {"..\\..\\autoexec.bat", "_.._autoexec.bat"},
      {".profile", "profile"},
      {" . .hidden", "hidden"},
      {"line\nbreak\t.txt", "linebreak.txt"},
      {"", "download"},
      {"...", "download"},
      {std::string(300, 'a'), std::string(200, 'a')},
      // Cut before a character that would straddle the limit (é is two bytes).
      {std::string(199, 'a') + "\xC3\xA9", std::string(199, 'a')},
      // What is shown is what is saved: bidi controls and other format characters go.
      {"report\u202Efdp.sh", "reportfdp.sh"},
      {"invoice\u2067gpj.exe\u2069", "invoicegpj.exe"},
      {"a\u200Bb\u200D\uFEFF\u00AD.txt", "ab.txt"},
      {"flag\U000E0067\U000E007F.png", "flag.png"},
      {"\u202E.bashrc", "bashrc"},  // no hidden file once the override is gone
      {"\u202E\u202C", "download"},
      {"next\xC2\x85line\xC2\x9F.txt", "nextline.txt"},  // C1 controls
      {"bad\xFF\xC3.txt", "bad\uFFFD\uFFFD.txt"},
      {"\u05D3\u05D5\u05D7.pdf", "\u05D3\u05D5\u05D7.pdf"},  // right-to-left letters stay
      // The extension survives the cut.
      {std::string(250, 'a') + ".txt", std::string(196, 'a') + ".txt"},
      {std::string(150, 'a') + "\u202E" + std::string(50, 'b') + ".txt",
       std::string(150, 'a') + std::string(46, 'b') + ".txt"},
      {repeat("\xC3\xA9", 150) + ".pdf", repeat("\xC3\xA9", 98) + ".pdf"},
      {std::string(150, 'a') + "." + std::string(99, 'x'),
       std::string(100, 'a') + "." + std::string(99, 'x')},
      // An "extension" longer than half the limit is cut with the rest.
      {"a." + std::string(300, 'b'), "a." + std::string(198, 'b')},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.suggested);
    EXPECT_EQ(sanitise_download_name(row.suggested), row.saved);
  }
}

// Attempt 0 leaves the name alone. Otherwise " (n)" goes before the last dot only, so
// "archive.tar.gz" gives "archive.tar (1).gz", and "_.profile" counts "_" as the stem.
TEST(DownloadName, TakenNamesAreNumberedBeforeTheExtension) {
  const struct {
    const char* name;
    unsigned attempt;
    const char* result;
  } rows[] = {
      {"report.pdf", 0, "report.pdf"},       {"report.pdf", 1, "report (1).pdf"},
      {"report.pdf", 12, "report (12).pdf"}, {"archive.tar.gz", 1, "archive.tar (1).gz"},
      {"README", 2, "README (2)"},           {"_.profile", 1, "_ (1).profile"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(numbered_download_name(row.name, row.attempt), row.result);
  }
}

// The summary is fixed. Only a final ".desktop", in any letter case, adds the launcher line;
// ".desktop.txt" and a bare "desktop" do not. The body is never HTML-escaped here.
TEST(DownloadName, TheNoticeNamesTheFileAndSaysALauncherIsPlain) {
  const struct {
    const char* name;
    const char* body;
  } rows[] = {
      {"report.pdf", "report.pdf"},
      {"Tom & Jerry <b>.txt", "Tom & Jerry <b>.txt"},  // plain text: escaping is the sender's
      {"tool.desktop",
       "tool.desktop\nA desktop launcher, saved as a plain file: it does not run when opened."},
      {"Tool (1).DESKTOP",
       "Tool (1).DESKTOP\nA desktop launcher, saved as a plain file: it does not run when opened."},
      {"tool.desktop.txt", "tool.desktop.txt"},
      {"desktop", "desktop"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const DownloadNotice notice = finished_download_notice(row.name);
    EXPECT_EQ(notice.summary, "Download finished");
    EXPECT_EQ(notice.body, row.body);
  }
}

}  // namespace
}  // namespace zorvik
