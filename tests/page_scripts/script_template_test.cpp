/*
 * Tests embed_json, which wraps a value's JSON text in JSON.parse('…') after escaping backslashes
 * and single quotes. It also tests fill_template, which replaces __TEMPLATE_name__ with the
 * embedded JSON value and __RAW_name__ with the raw text. The substitution makes one pass, skips
 * text that is not a well-formed placeholder, and fails on a missing value.
 */
#include "bridge/script_template.h"

#include <gtest/gtest.h>

namespace zorvik {
namespace {

using nlohmann::json;

TEST(EmbedJson, EscapesBackslashesAndSingleQuotes) {
  struct Case {
    json value;
    std::string expected;
  };
  // "a\\b" dumps as "a\\b" with one escaped backslash, then each backslash is doubled for the
  // single-quoted literal, giving four.
  const Case cases[] = {
      {"windows", R"(JSON.parse('"windows"'))"},
      {"it's", R"(JSON.parse('"it\'s"'))"},
      {"a\\b", R"(JSON.parse('"a\\\\b"'))"},
      {"q\"", R"(JSON.parse('"q\\""'))"},
      {json{{"pattern", "brownfield"}}, R"(JSON.parse('{"pattern":"brownfield"}'))"},
      {"", R"(JSON.parse('""'))"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(embed_json(c.value), c.expected) << c.value.dump();
}

TEST(EmbedJson, InvalidUtf8BecomesReplacementCharacter) {
  // The byte 0xFF is not valid UTF-8 and comes out as U+FFFD, whose UTF-8 bytes are EF BF BD.
  EXPECT_EQ(embed_json(std::string("a\xff")), "JSON.parse('\"a\xEF\xBF\xBD\"')");
}

TEST(FillTemplate, SubstitutesEveryOccurrenceOfBothForms) {
  TemplateValues values;
  values.json["os_name"] = "windows";
  values.raw["body"] = "run()";
  const auto filled =
      fill_template("a(__TEMPLATE_os_name__); __RAW_body__; b(__TEMPLATE_os_name__)", values);
  ASSERT_TRUE(filled.ok());
  EXPECT_EQ(*filled, R"(a(JSON.parse('"windows"')); run(); b(JSON.parse('"windows"')))");
}

// The inserted raw text holds placeholders of both forms, yet they stay as written and no error is
// raised, even though neither name has a value.
TEST(FillTemplate, InsertedTextIsNotSearchedAgain) {
  TemplateValues values;
  values.raw["outer"] = "__RAW_inner__ __TEMPLATE_x__";
  const auto filled = fill_template("[__RAW_outer__]", values);
  ASSERT_TRUE(filled.ok());
  EXPECT_EQ(*filled, "[__RAW_inner__ __TEMPLATE_x__]");
}

TEST(FillTemplate, LeavesOtherDoubleUnderscoreNamesAlone) {
  // Each text lacks a valid placeholder: an empty name, a space in the name, a missing closing
  // underscores, or an unknown prefix.
  const char* texts[] = {
      "window.__ORVANE_INTERNALS__.invoke()",
      "___",
      "__RAW___",
      "__TEMPLATE_ not a name__",
      "__TEMPLATE_unterminated",
      "x.__ORVANE_TO_IPC_KEY__",
  };
  for (const char* text : texts) {
    const auto filled = fill_template(text, {});
    ASSERT_TRUE(filled.ok()) << text;
    EXPECT_EQ(*filled, text);
  }
}

TEST(FillTemplate, ThreeUnderscoresBeforeAPlaceholder) {
  TemplateValues values;
  values.raw["x"] = "1";
  // The first underscore is left as text and the match starts at the second, so "___RAW_x__"
  // becomes "_1".
  const auto filled = fill_template("___RAW_x__", values);
  ASSERT_TRUE(filled.ok());
  EXPECT_EQ(*filled, "_1");
}

TEST(FillTemplate, MissingValueIsAnErrorNamingThePlaceholder) {
  TemplateValues values;
  values.json["raw_only"] = 1;  // the form decides which table is searched
  const auto json_missing = fill_template("__TEMPLATE_sep__", values);
  ASSERT_FALSE(json_missing.ok());
  // The message quotes the placeholder in full, prefix included.
  EXPECT_EQ(json_missing.error().message, "no value for __TEMPLATE_sep__");
  const auto raw_missing = fill_template("__RAW_raw_only__", values);
  ASSERT_FALSE(raw_missing.ok());
  EXPECT_EQ(raw_missing.error().message, "no value for __RAW_raw_only__");
}

}  // namespace
}  // namespace zorvik
