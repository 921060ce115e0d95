#include "window/download_name.h"

#include <gtest/gtest.h>

#include <string>

namespace zorvik {
namespace {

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
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.suggested);
    EXPECT_EQ(sanitise_download_name(row.suggested), row.saved);
  }
}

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

}  // namespace
}  // namespace zorvik
