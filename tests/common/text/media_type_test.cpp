#include "common/text/media_type.h"

#include <gtest/gtest.h>

namespace zorvik {
namespace {

TEST(MediaType, ParsesByTheMimeSniffingRules) {
  struct Row {
    const char* input;
    const char* essence;  // nullptr: failure
    std::vector<std::pair<std::string, std::string>> parameters;
  };
  const Row rows[] = {
      {"application/json", "application/json", {}},
      {" Application/JSON \t", "application/json", {}},
      {"text/html;charset=UTF-8", "text/html", {{"charset", "UTF-8"}}},
      {"text/html ; Charset = x", "text/html", {}},  // name "charset " is not a token
      {"text/html; charset=\"a\\\"b;c\"; x=1", "text/html", {{"charset", "a\"b;c"}, {"x", "1"}}},
      {"text/html;charset=a;charset=b", "text/html", {{"charset", "a"}}},
      {"text/html;charset=", "text/html", {}},
      {"text/html;;;x=y", "text/html", {{"x", "y"}}},
      {"text/html;charset=\"unterminated", "text/html", {{"charset", "unterminated"}}},
      {"a/b;x=\"\\", "a/b", {{"x", "\\"}}},
      {"", nullptr, {}},
      {"text", nullptr, {}},
      {"text/", nullptr, {}},
      {"/html", nullptr, {}},
      {"te xt/html", nullptr, {}},
      {"text/ht(ml", nullptr, {}},
      {"text/html/x", nullptr, {}},
      {"*/*", "*/*", {}},
  };
  for (const Row& row : rows) {
    auto parsed = MediaType::parse(row.input);
    if (!row.essence) {
      EXPECT_FALSE(parsed) << row.input;
      continue;
    }
    ASSERT_TRUE(parsed) << row.input << ": " << parsed.error().message;
    EXPECT_EQ(parsed->essence(), row.essence) << row.input;
    EXPECT_EQ(parsed->parameters, row.parameters) << row.input;
  }
}

}  // namespace
}  // namespace zorvik
