/*
 * Checks that a failing command's error reaches the page in the same form over the custom scheme
 * and over the message path, and tests the json_text helpers. granting_test_reply lets a remote
 * caller from the hosted origin run plugin:test|reply, so both transports reach the fixture's
 * recording handler. over_custom_scheme returns the error body, and over_message returns the
 * argument handed to error callback 2. Each row sets the same failure before each transport and
 * expects one text from both.
 */
#include <gtest/gtest.h>

#include "bridge/json_text.h"
#include "bridge_fixture.h"

namespace zorvik {
namespace {

using testing::body_text;
using testing::BridgeFixture;
using testing::kTestKey;
using testing::response_header;

const AccessPolicy& granting_test_reply() {
  // The policy is built once, by a lambda called immediately, and kept for the whole process.
  static const AccessPolicy policy = [] {
    RuleTable allowed;
    allowed["plugin:test|reply"] = {
        CommandRule{{RuleContext::Kind::Remote, *UrlPattern::parse("https://quorin.site/*")},
                    {*GlobPattern::compile("*")},
                    {},
                    std::nullopt}};
    return AccessPolicy({}, false, std::move(allowed), {}, {}, {});
  }();
  return policy;
}

// The error value the page's promise receives: the custom scheme's body, and the value the message
// path's reply script hands to the error callback.
std::string over_custom_scheme(BridgeFixture& f) {
  // %3A and %7C percent-encode ":" and "|", so the bridge sees plugin:test|reply.
  const auto r = f.send(f.ipc_request("plugin%3Atest%7Creply"));
  // An error answer is marked by the Orvane-Response header being "error"; its body is the error's
  // JSON text.
  if (!r.response || *response_header(*r.response, "Orvane-Response") != "error")
    return "<no error answer>";
  return body_text(*r.response);
}

std::string over_message(BridgeFixture& f) {
  const std::string text = Json{
      {"cmd", "plugin:test|reply"},
      {"callback", 1},
      {"error", 2},
      {"payload", Json::object()},
      {"options", {{"customProtocolIpcBlocked", true}}},
      {"__ORVANE_INVOKE_KEY__",
       kTestKey}}.dump();
  const auto scripts = f.post(text);
  const std::string prefix = "window.__ORVANE_INTERNALS__.runCallback(2, ";
  if (scripts.size() != 1 || !scripts[0].starts_with(prefix) || !scripts[0].ends_with(")"))
    return "<no error callback>";
  // Dropping the "runCallback(2, " prefix and the closing parenthesis leaves exactly the JSON
  // argument.
  return scripts[0].substr(prefix.size(), scripts[0].size() - prefix.size() - 1);
}

TEST(CallError, ReadsTheSameOnBothTransports) {
  struct Row {
    const char* name;
    Json error;
    std::string page_sees;
  };
  const Row rows[] = {
      {"text", Json("Command plugin:test|reply not allowed by ACL"),
       "\"Command plugin:test|reply not allowed by ACL\""},
      {"object", Json{{"code", 3}, {"message", "gone"}}, R"({"code":3,"message":"gone"})"},
      {"text needing escapes", Json("a \"quoted\" \\ line\n"), R"("a \"quoted\" \\ line\n")"},
      {"non-ASCII text", Json("\xC3\xA9t\xC3\xA9"), "\"\xC3\xA9t\xC3\xA9\""},
      // No JSON text: the failure's text in its place, on both.
      {"invalid UTF-8", Json("\xFF"),
       "\"[json.exception.type_error.316] invalid UTF-8 byte at index 0: 0xFF\""},
      {"invalid UTF-8 deep in an object", Json{{"detail", {"ok", "a\xC3"}}},
       "\"[json.exception.type_error.316] incomplete UTF-8 string; last byte: 0xC3\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BridgeFixture f(granting_test_reply());
    f.next_reply = CallReply::failure(row.error);
    EXPECT_EQ(over_custom_scheme(f), row.page_sees);
    // The same failure is set again so the second transport starts from the same reply as the
    // first.
    f.next_reply = CallReply::failure(row.error);
    EXPECT_EQ(over_message(f), row.page_sees);
  }
}

TEST(JsonText, IsAnErrorOnlyWhereAValueHasNoJsonText) {
  EXPECT_EQ(*json_text(Json{{"a", {1, "b"}}}), R"({"a":[1,"b"]})");
  // json_text reports invalid UTF-8 as an error whose message is the library's exception text,
  // with the byte's index.
  const auto failed = json_text(Json("ok\xFE"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message,
            "[json.exception.type_error.316] invalid UTF-8 byte at index 2: 0xFE");
  // The program's own values never fail: U+FFFD in place of the bytes.
  EXPECT_EQ(json_text_replacing(Json("ok\xFE")), "\"ok\xEF\xBF\xBD\"");
  EXPECT_EQ(quoted_text("it's \\"), "\"it's \\\\\"");
  // The JSON goes inside JSON.parse('...'): each single quote gains a backslash and each backslash
  // is doubled, so the two backslashes become four.
  EXPECT_EQ(json_parse_expression(R"({"a":"it's \\"})"), R"(JSON.parse('{"a":"it\'s \\\\"}'))");
}

}  // namespace
}  // namespace zorvik
