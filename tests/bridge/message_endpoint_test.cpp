/*
 * Tests the message-posting endpoint, where a page posts its call as a JSON string and gets
 * answers back as scripts evaluated in the page. Also covers the reply-script encoding and the
 * channel data store. BridgeFixture::post feeds one message to the bridge and returns the
 * evaluated scripts, while the fixture's log, store and next_reply expose the rest. A malformed
 * message yields one console.error script and a wrong key yields no script and one log line. A
 * reply too large to inline goes into the store and is fetched once by channel id.
 */
#include <gtest/gtest.h>

#include <thread>

#include "bridge/posted_message.h"
#include "bridge/reply_script.h"
#include "bridge_fixture.h"

namespace zorvik {
namespace {

using testing::BridgeFixture;
using testing::kTestKey;

// Builds a valid posted call. Callback 4000000000 lies beyond the signed 32-bit range, so the full
// unsigned range is exercised, and blocked sets options.customProtocolIpcBlocked.
std::string message(std::string cmd, bool blocked = true, Json headers = Json::object(),
                    std::string key = kTestKey) {
  return Json{{"cmd", std::move(cmd)},
              {"callback", 4000000000u},
              {"error", 7},
              {"payload", {{"a", 1}}},
              {"options", {{"headers", std::move(headers)}, {"customProtocolIpcBlocked", blocked}}},
              {"__ORVANE_INVOKE_KEY__", std::move(key)}}
      .dump();
}

// Every reply script calls this page function with the callback or error id first.
const std::string kRun = "window.__ORVANE_INTERNALS__.runCallback(";

// Every row gives exactly one console.error and no log line, since a message that cannot be read
// never reaches the key check. Callback must be an integer within 0..4294967295, so -1, 4294967296
// and 1.5 all fail. Options may be absent, but its members are type-checked.
TEST(MessageEndpoint, UnparsableMessagesProduceOneConsoleError) {
  struct Row {
    std::string text, expected_script;
  };
  const Row rows[] = {
      {"not json", ""},
      {"[]", "console.error(\"invalid type: expected a message object\")"},
      {R"({"callback":1,"error":2,"payload":{},"__ORVANE_INVOKE_KEY__":"k"})",
       "console.error(\"missing field `cmd`\")"},
      {R"({"cmd":5,"callback":1,"error":2,"payload":{},"__ORVANE_INVOKE_KEY__":"k"})",
       "console.error(\"invalid type for `cmd`: expected a string\")"},
      {R"({"cmd":"x","callback":-1,"error":2,"payload":{},"__ORVANE_INVOKE_KEY__":"k"})",
       "console.error(\"invalid type for `callback`: expected an unsigned 32-bit integer\")"},
      {R"({"cmd":"x","callback":4294967296,"error":2,"payload":{},"__ORVANE_INVOKE_KEY__":"k"})",
       "console.error(\"invalid type for `callback`: expected an unsigned 32-bit integer\")"},
      {R"({"cmd":"x","callback":1.5,"error":2,"payload":{},"__ORVANE_INVOKE_KEY__":"k"})",
       "console.error(\"invalid type for `callback`: expected an unsigned 32-bit integer\")"},
      {R"({"cmd":"x","callback":1,"payload":{},"__ORVANE_INVOKE_KEY__":"k"})",
       "console.error(\"missing field `error`\")"},
      {R"({"cmd":"x","callback":1,"error":2,"__ORVANE_INVOKE_KEY__":"k"})",
       "console.error(\"missing field `payload`\")"},
      {R"({"cmd":"x","callback":1,"error":2,"payload":{}})",
       "console.error(\"missing field `__ORVANE_INVOKE_KEY__`\")"},
      {R"({"cmd":"x","callback":1,"error":2,"payload":{},"options":{"headers":{"a":1}},"__ORVANE_INVOKE_KEY__":"k"})",
       "console.error(\"invalid type for `options.headers.a`: expected a string\")"},
      {R"({"cmd":"x","callback":1,"error":2,"payload":{},"options":{"customProtocolIpcBlocked":"yes"},"__ORVANE_INVOKE_KEY__":"k"})",
       "console.error(\"invalid type for `options.customProtocolIpcBlocked`: expected a "
       "boolean\")"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    BridgeFixture f;
    const auto scripts = f.post(row.text);
    ASSERT_EQ(scripts.size(), 1u);
    // Parser messages carry a position, so only their prefix and quoting are pinned.
    if (row.expected_script.empty()) {
      EXPECT_TRUE(scripts[0].starts_with("console.error(\"[json.exception.parse_error.101]"))
          << scripts[0];
      EXPECT_TRUE(scripts[0].ends_with("\")"));
    } else {
      EXPECT_EQ(scripts[0], row.expected_script);
    }
    EXPECT_TRUE(f.log.empty());
  }
}

TEST(MessageEndpoint, NonStringAndOversizedMessagesProduceOneConsoleErrorUnparsed) {
  BridgeFixture f;
  auto page = std::make_shared<testing::RecordingPage>();
  // A non-string message is answered on the page object without any parse.
  f.bridge.message_handler("main", "main")->on_non_string_message(page);
  EXPECT_EQ(page->scripts,
            std::vector<std::string>{"console.error(\"the posted message is not a string\")"});

  // A well-formed call, padded past the limit: refused before any parse.
  std::string padded = R"({"cmd":"plugin:app|version","callback":1,"error":2,"payload":{},)"
                       R"("options":{"customProtocolIpcBlocked":true},"__ORVANE_INVOKE_KEY__":")" +
                       std::string(testing::kTestKey) + "\"}";
  // Spaces inserted after the opening brace keep the JSON valid while making its size exactly
  // kMaxCallBodyBytes + 1, so the refusal rests on size alone.
  padded.insert(1, std::string(kMaxCallBodyBytes + 1 - padded.size(), ' '));
  EXPECT_EQ(f.post(padded), std::vector<std::string>{
                                "console.error(\"the posted message exceeds 4194304 bytes\")"});
  // The call carries the right key, yet no command ran and nothing was logged, because the size
  // refusal stops it first.
  EXPECT_TRUE(f.handled.empty());
  EXPECT_TRUE(f.log.empty());
}

// Unknown fields such as extra are ignored, headers keep their order, and the caller URL is the
// second argument unchanged.
TEST(MessageEndpoint, ParsesEveryField) {
  auto posted = parse_posted_message(
      R"({"cmd":"plugin:a|b","callback":1,"error":4294967295,"payload":[1,"x"],)"
      R"("options":{"headers":{"Orvane-Channel-Id":"5","X":"y"},"customProtocolIpcBlocked":true},)"
      R"("__ORVANE_INVOKE_KEY__":"key","extra":null})",
      "https://quorin.site/vantor/");
  ASSERT_TRUE(posted) << posted.error().message;
  EXPECT_EQ(posted->call.command, "plugin:a|b");
  EXPECT_EQ(posted->call.callback_id, 1u);
  EXPECT_EQ(posted->call.error_id, 4294967295u);
  EXPECT_EQ(std::get<Json>(posted->call.body), Json::parse(R"([1,"x"])"));
  ASSERT_EQ(posted->call.headers.size(), 2u);
  EXPECT_EQ(posted->call.headers[0].name, "Orvane-Channel-Id");
  EXPECT_EQ(posted->call.headers[0].value, "5");
  EXPECT_TRUE(posted->custom_protocol_ipc_blocked);
  EXPECT_EQ(posted->call.invoke_key, "key");
  EXPECT_EQ(posted->call.caller_url, "https://quorin.site/vantor/");

  // A null payload is accepted, and without options the call has no headers and is not blocked.
  auto bare = parse_posted_message(
      R"({"cmd":"c","callback":1,"error":2,"payload":null,"__ORVANE_INVOKE_KEY__":"k"})", "");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->custom_protocol_ipc_blocked);
  EXPECT_TRUE(bare->call.headers.empty());
}

// A wrong key, even an empty one, evaluates no script and logs one line per message, and no line
// contains the real key.
TEST(MessageEndpoint, KeyOneCharacterOffEvaluatesNothing) {
  BridgeFixture f;
  std::string off = kTestKey;
  off[0] = '1';
  EXPECT_TRUE(f.post(message("plugin:window|title", true, Json::object(), off)).empty());
  EXPECT_TRUE(f.post(message("plugin:window|title", false, Json::object(), "")).empty());
  ASSERT_EQ(f.log.size(), 2u);
  for (const auto& line : f.log)
    EXPECT_EQ(line.find(kTestKey), std::string::npos);
}

// reply_script gets 1 as the success id and 2 as the error id. An object or array longer than
// 10240 bytes is wrapped in JSON.parse with a single-quoted literal, while a string stays plain at
// any length. Bytes become a JSON array of numbers.
TEST(ReplyScript, EncodesErrorsJsonAndBytesAtTheThresholds) {
  // 6 bytes of prefix, 92 values and 2 closing bytes make exactly 100.
  const std::string hundred = "{\"k\":\"" + std::string(92, 'v') + "\"}";
  ASSERT_EQ(hundred.size(), 100u);
  // The single quote and the backslash pair exercise escaping inside the single-quoted literal,
  // and the padding brings the text to exactly 20000 bytes.
  std::string big = "{\"k\":\"it's a \\\\ path";
  big += std::string(20000 - big.size() - 2, 'x') + "\"}";
  ASSERT_EQ(big.size(), 20000u);
  // The expected literal puts a backslash before each backslash and single quote; i++ steps past
  // the inserted one so it is not escaped again.
  std::string escaped = big;
  for (std::size_t i = 0; i < escaped.size(); ++i)
    if (escaped[i] == '\\' || escaped[i] == '\'')
      escaped.insert(i++, 1, '\\');
  // 1 + 10238 + 1 = 10240 bytes, the largest size still emitted plain; over_limit is one byte
  // more.
  const std::string at_limit = "[" + std::string(10238, '1') + "]";
  const std::string over_limit = "[" + std::string(10239, '1') + "]";
  const std::string long_string = "\"" + std::string(20000, 's') + "\"";

  struct Row {
    std::string name;
    CallReply reply;
    std::string expected;
  };
  const Row rows[] = {
      {"error text", CallReply::failure("Command x not found"),
       kRun + "2, \"Command x not found\")"},
      {"100-byte object", CallReply::success_json(hundred), kRun + "1, " + hundred + ")"},
      {"20000-byte object", CallReply::success_json(big),
       kRun + "1, JSON.parse('" + escaped + "'))"},
      {"10240 bytes stay plain", CallReply::success_json(at_limit), kRun + "1, " + at_limit + ")"},
      {"10241 bytes parse", CallReply::success_json(over_limit),
       kRun + "1, JSON.parse('" + over_limit + "'))"},
      {"long string stays plain", CallReply::success_json(long_string),
       kRun + "1, " + long_string + ")"},
      {"bytes", CallReply::success_bytes({0, 127, 255}), kRun + "1, [0,127,255])"},
      {"no bytes", CallReply::success_bytes({}), kRun + "1, [])"},
      {"unwritable error", CallReply::failure(Json("\xFF")),
       kRun + "2, \"[json.exception.type_error.316] invalid UTF-8 byte at index 0: 0xFF\")"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(reply_script(row.reply, 1, 2), row.expected) << row.name;
}

// Grants plugin:test|reply to local pages.
RuleTable grant_test_reply() {
  RuleTable allowed;
  allowed["plugin:test|reply"] = {CommandRule{
      {RuleContext::Kind::Local, std::nullopt}, {*GlobPattern::compile("*")}, {}, std::nullopt}};
  return allowed;
}

// With the custom scheme not blocked, JSON replies up to 8191 bytes and byte replies up to 1023
// bytes are inlined. At 8192 and 1024 the reply goes into the store, and the script fetches it by
// channel id and then runs the callback with the response.
TEST(ChannelDelivery, LargeRepliesGoThroughTheStoreAndAreFetchedOnce) {
  const AccessPolicy policy({}, false, grant_test_reply(), {}, {}, {});
  BridgeFixture f(policy);
  const std::string local = "http://orvane.localhost/";
  // json8191 is 1 + 8189 + 1 = 8191 bytes, and json8192 is one byte more.
  const std::string json8191 = "[" + std::string(8189, '0') + "]";
  const std::string json8192 = "[" + std::string(8190, '0') + "]";
  const Bytes bytes1023(1023, 9), bytes1024(1024, 9);
  const std::string fetch_prefix =
      "window.__ORVANE_INTERNALS__.invoke('plugin:__ORVANE_CHANNEL__|fetch', null, { headers: { "
      "'Orvane-Channel-Id': '";
  const std::string fetch_suffix =
      "' } }).then((response) => window.__ORVANE_INTERNALS__.runCallback(4000000000, "
      "response)).catch(console.error)";

  auto reply_by_channel = [&](CallReply reply) {
    f.next_reply = std::move(reply);
    auto scripts = f.post(message("plugin:test|reply", /*blocked=*/false), local);
    EXPECT_EQ(scripts.size(), 1u);
    return scripts.empty() ? std::string() : scripts[0];
  };
  // Returns the channel id between the fetch script's prefix and suffix, or empty when the script
  // has another shape.
  auto stored_id = [&](const std::string& script) -> std::string {
    EXPECT_TRUE(script.starts_with(fetch_prefix)) << script.substr(0, 200);
    EXPECT_TRUE(script.ends_with(fetch_suffix)) << script.substr(0, 200);
    if (!script.starts_with(fetch_prefix) || !script.ends_with(fetch_suffix))
      return "";
    return script.substr(fetch_prefix.size(),
                         script.size() - fetch_prefix.size() - fetch_suffix.size());
  };

  EXPECT_EQ(reply_by_channel(CallReply::success_json(json8191)),
            kRun + "4000000000, " + json8191 + ")");
  EXPECT_EQ(reply_by_channel(CallReply::success_json("\"text\"")), kRun + "4000000000, \"text\")");
  // Inline bytes arrive as an ArrayBuffer built from the JSON number array.
  EXPECT_EQ(reply_by_channel(CallReply::success_bytes(bytes1023)),
            kRun + "4000000000, new Uint8Array(" + byte_array_json(bytes1023) + ").buffer)");
  EXPECT_EQ(reply_by_channel(CallReply::failure("no")), kRun + "7, \"no\")");
  EXPECT_EQ(f.store->size(), 0u);

  const std::string json_id = stored_id(reply_by_channel(CallReply::success_json(json8192)));
  const std::string bytes_id = stored_id(reply_by_channel(CallReply::success_bytes(bytes1024)));
  EXPECT_EQ(f.store->size(), 2u);

  // The page fetches over the custom scheme, from whatever origin.
  auto fetch = [&](const std::string& id) {
    HttpRequest request =
        f.ipc_request("plugin%3A__ORVANE_CHANNEL__%7Cfetch", "https://quorin.site", "");
    request.headers.push_back({"Orvane-Channel-Id", id});
    return *f.send(std::move(request)).response;
  };
  HttpResponse first = fetch(json_id);
  EXPECT_EQ(*testing::response_header(first, "Orvane-Response"), "ok");
  EXPECT_EQ(testing::body_text(first), json8192);
  // Fetching removes the item, so a second fetch with the same id finds nothing.
  HttpResponse second = fetch(json_id);
  EXPECT_EQ(*testing::response_header(second, "Orvane-Response"), "error");
  EXPECT_EQ(testing::body_text(second), "\"data not found\"");

  // Or by message posting, which replies without the channel.
  const auto scripts =
      f.post(message("plugin:__ORVANE_CHANNEL__|fetch", false, {{"orvane-channel-id", bytes_id}}),
             "https://quorin.site/");
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0], kRun + "4000000000, " + byte_array_json(bytes1024) + ")");
  EXPECT_EQ(f.store->size(), 0u);

  // A blocked custom scheme means plain reply scripts.
  f.next_reply = CallReply::success_json(json8192);
  EXPECT_EQ(f.post(message("plugin:test|reply", true), local)[0],
            kRun + "4000000000, " + json8192 + ")");
}

// Every malformed id reports a missing header, while a well-formed id with nothing stored gives
// data not found.
TEST(ChannelDelivery, FetchRejectsMalformedChannelIds) {
  BridgeFixture f;
  const std::uint32_t id = f.store->put(std::string("[1]"));
  struct Row {
    std::optional<std::string> header;
    std::string expected;
  };
  const Row rows[] = {
      {std::nullopt, "missing channel id header"},
      {"", "missing channel id header"},
      {"+", "missing channel id header"},
      {"-", "missing channel id header"},
      {"-1", "missing channel id header"},
      {"4294967296", "missing channel id header"},
      {" 1", "missing channel id header"},
      {"1\xC3\xA9", "missing channel id header"},
      {"++1", "missing channel id header"},
      {"0x1", "missing channel id header"},
      {std::to_string(id ^ 1u), ""},  // an id with nothing stored
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.header.value_or("(none)"));
    Json headers = Json::object();
    if (row.header)
      headers["Orvane-Channel-Id"] = Json(*row.header);
    std::string text;
    // dump throws for a header that is not valid UTF-8, which sends that row through the custom
    // scheme instead.
    try {
      text = message("plugin:__ORVANE_CHANNEL__|fetch", true, headers);
    } catch (const Json::exception&) {
      // A header that is not UTF-8 cannot travel by message posting; use the custom scheme.
      HttpRequest request = f.ipc_request("plugin%3A__ORVANE_CHANNEL__%7Cfetch");
      request.headers.push_back({"Orvane-Channel-Id", *row.header});
      EXPECT_EQ(testing::body_text(*f.send(std::move(request)).response),
                "\"" + row.expected + "\"");
      continue;
    }
    const auto scripts = f.post(text);
    ASSERT_EQ(scripts.size(), 1u);
    const std::string expected = row.expected.empty() ? "data not found" : row.expected;
    EXPECT_EQ(scripts[0], kRun + "7, \"" + expected + "\")");
  }
  // A leading plus is accepted, and the stored reply runs the success callback.
  const auto taken = f.post(message("plugin:__ORVANE_CHANNEL__|fetch", true,
                                    {{"Orvane-Channel-Id", "+" + std::to_string(id)}}));
  EXPECT_EQ(taken.at(0), kRun + "4000000000, [1])");
}

// Four threads each try to take all 2000 ids; exactly 2000 successful takes shows no item was
// handed out twice.
TEST(ChannelDataStore, EachItemIsTakenOnceUnderConcurrentFetches) {
  ChannelDataStore store;
  std::vector<std::uint32_t> ids;
  for (int i = 0; i < 2000; ++i)
    ids.push_back(store.put(Bytes{static_cast<std::uint8_t>(i)}));
  // An equal size after 2000 puts shows that no id was reused.
  EXPECT_EQ(store.size(), ids.size());  // ids are unique
  std::atomic<int> taken{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (auto id : ids)
        if (store.take(id))
          ++taken;
    });
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(taken.load(), 2000);
  EXPECT_EQ(store.size(), 0u);
}

}  // namespace
}  // namespace zorvik
