#include "common/http/message.h"

#include <gtest/gtest.h>

namespace zorvik {
namespace {

TEST(HeaderBlock, LeavesOutHeadersThatWouldBreakTheirLine) {
  struct Row {
    const char* what;
    HttpHeader header;
    bool kept;
  };
  const Row rows[] = {
      {"plain", {"Content-Type", "text/html"}, true},
      {"empty value", {"X-Empty", ""}, true},
      {"LF in the value", {"X-A", "a\nSet-Cookie: b=c"}, false},
      {"CR in the value", {"X-A", "a\rb"}, false},
      {"CRLF in the value", {"X-A", "a\r\nb"}, false},
      {"NUL in the value", {"X-A", std::string("a\0b", 3)}, false},
      {"LF in the name", {"X\nA", "b"}, false},
      {"colon in the name", {"X:A", "b"}, false},
      {"empty name", {"", "b"}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(is_well_formed_header(row.header), row.kept);
    HttpResponse response;
    response.headers = {{"A", "1"}, row.header, {"B", "2"}};
    std::string middle = row.kept ? row.header.name + ": " + row.header.value + "\n" : "";
    EXPECT_EQ(response.header_block(), "A: 1\n" + middle + "B: 2\n");
  }
}

}  // namespace
}  // namespace zorvik
