/*
 * Checks that spell_checking_languages reduces a locale's candidate names to language tags,
 * keeping their order. Encodings and "@" modifiers are dropped, repeats collapse, and C and POSIX
 * are skipped. When nothing usable is left, including lists that are empty or hold only empty
 * names, the result is "en_US" alone.
 */
#include "window/spell_checking_languages.h"

#include <gtest/gtest.h>

namespace zorvik {
namespace {

TEST(SpellCheckingLanguages, TheLocalesLanguagesInOrderOfPreference) {
  struct Row {
    const char* name;
    std::vector<std::string_view> locale_names;
    std::vector<std::string> expected;
  };
  const Row rows[] = {
      {"one locale", {"de_AT.UTF-8", "de_AT", "de.UTF-8", "de", "C"}, {"de_AT", "de"}},
      {"LANGUAGE with two",
       {"pt_BR.UTF-8", "pt_BR", "pt.UTF-8", "pt", "en_GB", "en", "C"},
       {"pt_BR", "pt", "en_GB", "en"}},
      {"a modifier",
       {"sr_RS.UTF-8@latin", "sr_RS@latin", "sr_RS", "sr@latin", "sr", "C"},
       {"sr_RS", "sr"}},
      {"the C locale", {"C.UTF-8", "C"}, {"en_US"}},
      {"POSIX", {"POSIX"}, {"en_US"}},
      {"nothing at all", {}, {"en_US"}},
      {"empty names", {"", ".UTF-8", "@euro"}, {"en_US"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // For example, "sr_RS.UTF-8@latin", "sr_RS@latin", "sr_RS", "sr@latin" and "sr" give just
    // "sr_RS" and "sr", because each name loses its encoding and modifier and the copies collapse.
    EXPECT_EQ(spell_checking_languages(row.locale_names), row.expected);
  }
}

}  // namespace
}  // namespace zorvik
