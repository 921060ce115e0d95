/*
 * Drives the IPC custom-scheme endpoint through BridgeFixture, which builds requests and records
 * the response, log lines and the last call. Requests with the wrong shape get 500 with the first
 * failing check as plain text. A mismatched key gets no answer and one log line, and an oversized
 * body gets 413. A call that passes every check reaches the access policy, and its refusal or the
 * command's reply is sent as 200 with an Orvane-Response header saying error or ok.
 */
#include "bridge/ipc_request.h"

#include <gtest/gtest.h>

#include "bridge_fixture.h"

namespace zorvik {
namespace {

using testing::body_text;
using testing::BridgeFixture;
using testing::response_header;

// Every answer must carry these headers, errors and the preflight included: any origin may read
// it, and Orvane-Response is exposed so page script can read the outcome flag.
void expect_cors(const HttpResponse& r) {
  ASSERT_TRUE(response_header(r, "Access-Control-Allow-Origin"));
  EXPECT_EQ(*response_header(r, "Access-Control-Allow-Origin"), "*");
  ASSERT_TRUE(response_header(r, "Access-Control-Expose-Headers"));
  EXPECT_EQ(*response_header(r, "Access-Control-Expose-Headers"), "Orvane-Response");
}

// Removes every header whose name matches case-insensitively before adding, so a row replaces the
// fixture's header instead of adding a second one; a nullopt value only removes it, which models a
// missing header.
void set_header(HttpRequest& r, const std::string& name, std::optional<std::string> value) {
  std::erase_if(r.headers, [&](const HttpHeader& h) { return ascii_iequals(h.name, name); });
  if (value)
    r.headers.push_back({name, *value});
}

TEST(IpcEndpoint, CommandComesFromThePathInBothAddressForms) {
  struct Row {
    const char* url;
    std::string command;
  };
  const Row rows[] = {
      {"ipc://localhost/plugin%3Awindow%7Cstart_dragging", "plugin:window|start_dragging"},
      {"http://ipc.localhost/plugin%3Aapp%7Cversion", "plugin:app|version"},
      {"https://ipc.localhost/plugin%3Aapp%7Cversion?x=%41#y", "plugin:app|version"},
      {"ipc://localhost/", ""},
      {"ipc://localhost", ""},
      {"ipc://localhost/a%2Fb/c", "a/b/c"},
      {"ipc://localhost/%E2%82%AC%FF%41",
       "\xE2\x82\xAC\xEF\xBF\xBD"
       "A"},
      {"ipc://localhost/%E2%82", "\xEF\xBF\xBD"},
      {"ipc://localhost/100%25%2", "100%%2"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(command_from_ipc_url(row.url), row.command) << row.url;
}

// The policy refusal is an application-level error (status 200, a JSON string body and
// Orvane-Response set to error), not an HTTP failure.
TEST(IpcEndpoint, HostedPageCallIsRefusedWithTheAclTextAsJson) {
  BridgeFixture f;
  const auto r = f.send(f.ipc_request("plugin%3Aapp%7Cversion"));
  ASSERT_TRUE(r.response);
  EXPECT_EQ(r.response->status, 200);
  expect_cors(*r.response);
  EXPECT_EQ(*response_header(*r.response, "Content-Type"), "application/json");
  EXPECT_EQ(*response_header(*r.response, "Orvane-Response"), "error");
  EXPECT_EQ(body_text(*r.response), "\"Command plugin:app|version not allowed by ACL\"");
}

// Each row edits one otherwise valid request, and the last rows pair two faults to pin the order
// of checks. Content type is parsed case-insensitively with parameters allowed, and a missing or
// unprintable one counts as raw bytes. An unimplemented type is reported only after the header
// checks pass. Callback and error ids must be plain decimal within 0..4294967295, and an empty
// JSON body is accepted.
TEST(IpcEndpoint, MalformedRequestsGet500WithTheFirstFailingCheck) {
  struct Row {
    std::string name;
    std::vector<std::pair<std::string, std::optional<std::string>>> headers;
    std::optional<std::string> body;
    std::string expected;  // empty: the call goes through (and is refused by the policy)
  };
  // A non-ASCII byte pair that the header checks treat as unprintable.
  const std::string bad = "\xC3\xA9";
  const Row rows[] = {
      {"content type unparsable", {{"Content-Type", "nonsense"}}, {}, "unknown content type"},
      {"content type empty", {{"Content-Type", ""}}, {}, "unknown content type"},
      {"content type not implemented",
       {{"Content-Type", "text/plain"}},
       {},
       "content type text/plain is not implemented"},
      {"content type with parameters",
       {{"Content-Type", "Application/JSON ; charset=utf-8"}},
       {},
       ""},
      {"content type unprintable counts as raw", {{"Content-Type", bad}}, {}, ""},
      {"content type missing counts as raw", {{"Content-Type", std::nullopt}}, "\x01\x02", ""},
      {"key missing",
       {{"Orvane-Invoke-Key", std::nullopt}},
       {},
       "missing Orvane-Invoke-Key header"},
      {"key unprintable",
       {{"Orvane-Invoke-Key", "k\x7F"}},
       {},
       "Orvane invoke key header value must be a string"},
      {"origin missing", {{"Origin", std::nullopt}}, {}, "missing Origin header"},
      {"origin unprintable",
       {{"Origin", "https://" + bad}},
       {},
       "Origin header value must be a string"},
      {"origin not a URL", {{"Origin", "quorin.site"}}, {}, "Origin header is not a valid URL"},
      {"origin opaque", {{"Origin", "null"}}, {}, "Origin header is not a valid URL"},
      {"callback missing",
       {{"Orvane-Callback", std::nullopt}},
       {},
       "missing Orvane-Callback header"},
      {"callback unprintable",
       {{"Orvane-Callback", "1\n"}},
       {},
       "Orvane callback header value must be a string"},
      {"callback with a letter",
       {{"Orvane-Callback", "12a"}},
       {},
       "Orvane callback header value must be a numeric string"},
      {"callback negative",
       {{"Orvane-Callback", "-1"}},
       {},
       "Orvane callback header value must be a numeric string"},
      {"callback too large",
       {{"Orvane-Callback", "4294967296"}},
       {},
       "Orvane callback header value must be a numeric string"},
      {"callback empty",
       {{"Orvane-Callback", ""}},
       {},
       "Orvane callback header value must be a numeric string"},
      {"callback largest", {{"Orvane-Callback", "4294967295"}}, {}, ""},
      {"error missing", {{"Orvane-Error", std::nullopt}}, {}, "missing Orvane-Error header"},
      {"error unprintable",
       {{"Orvane-Error", bad}},
       {},
       "Orvane error header value must be a string"},
      {"error with a space",
       {{"Orvane-Error", " 2"}},
       {},
       "Orvane error header value must be a numeric string"},
      {"json body invalid",
       {},
       "{\"a\":",
       "[json.exception.parse_error.101] parse error at line 1, column 6: syntax error while "
       "parsing "
       "value - unexpected end of input; expected '[', '{', or a literal"},
      {"json body empty", {}, "", ""},
      // First failure wins.
      {"content type before key",
       {{"Content-Type", "x"}, {"Orvane-Invoke-Key", std::nullopt}},
       {},
       "unknown content type"},
      {"key before origin",
       {{"Orvane-Invoke-Key", std::nullopt}, {"Origin", std::nullopt}},
       {},
       "missing Orvane-Invoke-Key header"},
      {"origin before callback",
       {{"Origin", "x"}, {"Orvane-Callback", "x"}},
       {},
       "Origin header is not a valid URL"},
      {"callback before error",
       {{"Orvane-Callback", "x"}, {"Orvane-Error", std::nullopt}},
       {},
       "Orvane callback header value must be a numeric string"},
      {"headers before body",
       {{"Orvane-Error", "x"}},
       "{",
       "Orvane error header value must be a numeric string"},
      {"unimplemented type after headers",
       {{"Content-Type", "text/html"}, {"Origin", std::nullopt}},
       {},
       "missing Origin header"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh fixture per row keeps log lines and recorded calls from leaking between rows.
    BridgeFixture f;
    // The fixture's policy refuses plugin:window|title, so a row that passes every check ends in
    // that ACL text.
    HttpRequest request = f.ipc_request("plugin%3Awindow%7Ctitle");
    for (const auto& [name, value] : row.headers)
      set_header(request, name, value);
    if (row.body)
      request.body.assign(row.body->begin(), row.body->end());
    const auto r = f.send(std::move(request));
    ASSERT_TRUE(r.response);
    expect_cors(*r.response);
    if (row.expected.empty()) {
      EXPECT_EQ(r.response->status, 200);
      EXPECT_EQ(body_text(*r.response), "\"Command plugin:window|title not allowed by ACL\"");
    } else {
      EXPECT_EQ(r.response->status, 500);
      EXPECT_EQ(*response_header(*r.response, "Content-Type"), "text/plain");
      EXPECT_EQ(body_text(*r.response), row.expected);
      // A malformed request never gets Orvane-Response, so the page sees a failed transport rather
      // than a command error.
      EXPECT_FALSE(response_header(*r.response, "Orvane-Response"));
    }
  }
}

TEST(IpcEndpoint, BuildsTheCallWithItsBodyAndEveryHeader) {
  BridgeFixture f;
  // The explicit length keeps the leading NUL byte, which a plain C string would cut off.
  HttpRequest raw = f.ipc_request("x", "http://orvane.localhost", std::string("\x00\xFF{", 3));
  // With no Content-Type the body stays raw Bytes, even though it ends in a brace.
  set_header(raw, "Content-Type", std::nullopt);
  raw.headers.push_back({"X-Extra", "1"});
  auto call = build_bridge_call(raw);
  ASSERT_TRUE(call) << call.error().message;
  EXPECT_EQ(std::get<Bytes>(call->body), (Bytes{0x00, 0xFF, '{'}));
  // Every request header is copied into the call, the unknown X-Extra included.
  EXPECT_EQ(call->headers.size(), raw.headers.size());
  // The caller URL is the Origin header as a parsed URL, which gains a trailing slash.
  EXPECT_EQ(call->caller_url, "http://orvane.localhost/");
  EXPECT_EQ(call->callback_id, 11u);
  EXPECT_EQ(call->error_id, 22u);
  EXPECT_EQ(call->invoke_key, testing::kTestKey);

  // An empty body under the fixture's default content type becomes an empty JSON object rather
  // than a parse error.
  auto empty = build_bridge_call(f.ipc_request("x", "http://orvane.localhost", ""));
  ASSERT_TRUE(empty);
  EXPECT_EQ(std::get<Json>(empty->body), Json::object());

  HttpRequest plus = f.ipc_request("x");
  // The lower-case name still replaces the header, and the callback parser accepts a leading plus
  // sign.
  set_header(plus, "orvane-callback", "+7");
  auto with_plus = build_bridge_call(plus);
  ASSERT_TRUE(with_plus);
  EXPECT_EQ(with_plus->callback_id, 7u);
}

// A preflight is answered before any validation, so it needs no headers at all, and it allows
// every request header.
TEST(IpcEndpoint, PreflightWrongMethodAndGoneWebView) {
  BridgeFixture f;
  HttpRequest options = f.ipc_request("x");
  options.method = "OPTIONS";
  options.headers.clear();
  auto r = f.send(options);
  ASSERT_TRUE(r.response);
  EXPECT_EQ(r.response->status, 200);
  expect_cors(*r.response);
  EXPECT_EQ(*response_header(*r.response, "Access-Control-Allow-Headers"), "*");
  EXPECT_TRUE(r.response->body.empty());

  // Only POST and OPTIONS pass, matched case-sensitively, so lower-case "post" is refused like the
  // others.
  for (const char* method : {"GET", "PUT", "post", "HEAD"}) {
    HttpRequest other = f.ipc_request("x");
    other.method = method;
    r = f.send(other);
    ASSERT_TRUE(r.response);
    EXPECT_EQ(r.response->status, 405) << method;
    expect_cors(*r.response);
    EXPECT_EQ(*response_header(*r.response, "Content-Type"), "text/plain");
    EXPECT_EQ(body_text(*r.response), "only POST and OPTIONS are allowed");
  }

  // With the webview gone the request fails before its headers are looked at, so a header-less
  // request gets this message instead of a validation error.
  HttpRequest malformed = f.ipc_request("x");
  malformed.headers.clear();
  r = f.send(malformed, /*webview_alive=*/false);
  ASSERT_TRUE(r.response);
  EXPECT_EQ(r.response->status, 500);
  EXPECT_EQ(body_text(*r.response), "failed to acquire webview reference");
}

// The policy grants plugin:test|reply to remote pages whose URL matches the pattern, so this
// command's replies come back as successes.
TEST(IpcEndpoint, SuccessRowsCarryTheirContentTypes) {
  RuleTable allowed;
  allowed["plugin:test|reply"] = {
      CommandRule{{RuleContext::Kind::Remote, *UrlPattern::parse("https://quorin.site/*")},
                  {*GlobPattern::compile("*")},
                  {},
                  std::nullopt}};
  const AccessPolicy policy({}, false, std::move(allowed), {}, {}, {});
  BridgeFixture f(policy);

  // next_reply is what the fixture's command handler answers; a JSON reply goes out verbatim as
  // application/json.
  f.next_reply = CallReply::success_json("{\"a\":1}");
  auto r = f.send(f.ipc_request("plugin%3Atest%7Creply", "https://quorin.site", "[1,2]"));
  ASSERT_TRUE(r.response);
  EXPECT_EQ(r.response->status, 200);
  expect_cors(*r.response);
  EXPECT_EQ(*response_header(*r.response, "Content-Type"), "application/json");
  EXPECT_EQ(*response_header(*r.response, "Orvane-Response"), "ok");
  EXPECT_EQ(body_text(*r.response), "{\"a\":1}");
  ASSERT_TRUE(f.last_call);
  EXPECT_EQ(std::get<Json>(f.last_call->body), Json::parse("[1,2]"));

  // A bytes reply is sent as application/octet-stream with the bytes unchanged.
  f.next_reply = CallReply::success_bytes({1, 2, 250});
  r = f.send(f.ipc_request("plugin%3Atest%7Creply"));
  ASSERT_TRUE(r.response);
  EXPECT_EQ(*response_header(*r.response, "Content-Type"), "application/octet-stream");
  EXPECT_EQ(*response_header(*r.response, "Orvane-Response"), "ok");
  EXPECT_EQ(r.response->body, (Bytes{1, 2, 250}));
}

// A key differing only in its last character is dropped. The request is released without a
// response and leaves one single-line log entry that names a mismatch but never the expected key.
TEST(IpcEndpoint, KeyOneCharacterOffGetsNoResponseAndALogLineWithoutTheKey) {
  BridgeFixture f;
  HttpRequest request = f.ipc_request("plugin%3Aapp%7Cversion");
  std::string off = testing::kTestKey;
  off.back() = 'E';
  set_header(request, "Orvane-Invoke-Key", off);
  const auto r = f.send(std::move(request));
  EXPECT_FALSE(r.response);
  EXPECT_TRUE(r.released);
  ASSERT_EQ(f.log.size(), 1u);
  EXPECT_EQ(f.log[0].find(testing::kTestKey), std::string::npos);
  EXPECT_EQ(f.log[0].find('\n'), std::string::npos);
  EXPECT_NE(f.log[0].find("mismatch"), std::string::npos);
}

// The key is compared before the body is read: a frame without it (any iframe may post to the
// scheme) costs neither a read nor a parse. With the key, the body is read up to the limit.
TEST(IpcEndpoint, BodyIsReadOnlyAfterTheKeyMatchesAndNeverPastTheLimit) {
  using Status = BodyRead::Status;
  struct Row {
    std::string name;
    bool right_key;
    std::optional<BodyRead> reader_gives;  // empty: the body comes already read
    std::string body;                      // the body already read, or the reader's bytes
    std::string content_type;
    int status;  // 0: no answer
    std::string answer;
  };
  // A body of exactly the limit passes and one more byte gets 413, so the limit is inclusive.
  const std::string at_limit(kMaxCallBodyBytes, 'x');
  const Row rows[] = {
      {"wrong key: the reader is never called", false, BodyRead{Status::TooLarge, {}}, "",
       "application/json", 0, ""},
      {"wrong key: an unparsable body is not parsed",
       false,
       {},
       "{not json",
       "application/json",
       0,
       ""},
      {"right key, body over the limit", true, BodyRead{Status::TooLarge, {}}, "",
       "application/json", 413, "request body exceeds 4194304 bytes"},
      {"right key, unreadable body", true, BodyRead{Status::Unreadable, {}}, "", "application/json",
       500, "failed to read the request body"},
      {"right key, read body", true, BodyRead{}, "{}", "application/json", 200,
       "\"Command plugin:app|version not allowed by ACL\""},
      {"right key, read body unparsable", true, BodyRead{}, "{not json", "application/json", 500,
       ""},
      {"right key, body at the limit",
       true,
       {},
       at_limit,
       "application/octet-stream",
       200,
       "\"Command plugin:app|version not allowed by ACL\""},
      {"right key, body one byte over",
       true,
       {},
       at_limit + "x",
       "application/octet-stream",
       413,
       "request body exceeds 4194304 bytes"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BridgeFixture f;
    HttpRequest request = f.ipc_request("plugin%3Aapp%7Cversion");
    set_header(request, "Content-Type", row.content_type);
    if (!row.right_key)
      set_header(request, "Orvane-Invoke-Key", "0000000000000000000x");
    std::vector<std::size_t> limits;
    request.body.assign(row.body.begin(), row.body.end());
    // The row's bytes move into a lazy reader that records the limit it is given; the eager body
    // is cleared so the reader is the only source.
    if (row.reader_gives) {
      BodyRead gives = *row.reader_gives;
      if (gives.status == Status::Complete)
        gives.bytes = request.body;
      request.body.clear();
      request.body_reader = [&limits, gives](std::size_t limit) {
        limits.push_back(limit);
        return gives;
      };
    }
    const auto r = f.send(std::move(request));
    // No answer means the key was refused: the reader was never asked for bytes and one log line
    // was written.
    if (row.status == 0) {
      EXPECT_FALSE(r.response);
      EXPECT_TRUE(limits.empty());
      EXPECT_EQ(f.log.size(), 1u);
      continue;
    }
    ASSERT_TRUE(r.response);
    EXPECT_EQ(r.response->status, row.status);
    expect_cors(*r.response);
    if (!row.answer.empty()) {
      EXPECT_EQ(body_text(*r.response), row.answer);
    }
    if (row.reader_gives) {
      // The reader is called exactly once, with kMaxCallBodyBytes as its limit.
      EXPECT_EQ(limits, std::vector<std::size_t>{kMaxCallBodyBytes});
    }
    // Body failures after a matching key are answered, not logged.
    EXPECT_TRUE(f.log.empty());
  }
}

// An already read body longer than the limit gives TooLarge, and otherwise its bytes come back
// whole. With a reader, the first call returns the reader's result and later calls get empty bytes
// without calling it again.
TEST(HttpRequest, TakeBodyUsesTheReaderOnceOrChecksTheReadBodyAgainstTheLimit) {
  HttpRequest read;
  read.body = {1, 2, 3};
  EXPECT_EQ(read.take_body(2).status, BodyRead::Status::TooLarge);
  read.body = {1, 2, 3};
  const BodyRead whole = read.take_body(3);
  EXPECT_EQ(whole.status, BodyRead::Status::Complete);
  EXPECT_EQ(whole.bytes, (Bytes{1, 2, 3}));

  HttpRequest lazy;
  int calls = 0;
  lazy.body_reader = [&calls](std::size_t) {
    ++calls;
    return BodyRead{BodyRead::Status::Complete, {9}};
  };
  EXPECT_EQ(lazy.take_body(10).bytes, (Bytes{9}));
  EXPECT_TRUE(lazy.take_body(10).bytes.empty());
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace zorvik
