#include "content/local_content_handler.h"

#include <gtest/gtest.h>

#include <string>

#include "content/local_origin.h"
#include "content/recording_responder.h"
#include "content/test_tables.h"

namespace zorvik {
namespace {

std::string text(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// A table whose one file is not "/index.html", so that every lookup chain can miss.
constexpr std::uint8_t other_stream[] = {0x0b, 0x00, 0x80, 0x61, 0x03};
constexpr AssetEntry other_entries[] = {{"/other.txt", other_stream}};
constexpr AssetTable table_without_index{other_entries};

void expect_not_found(const HttpResponse& response, std::string_view origin,
                      std::string_view path) {
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.reason, "Internal Server Error");
  EXPECT_EQ(response.header_block(),
            "Content-Type: text/plain\nAccess-Control-Allow-Origin: " + std::string(origin) + "\n");
  EXPECT_EQ(text(response.body), "asset not found: " + std::string(path));
}

TEST(LocalContentHandler, TableWithoutTheIndexAnswersNotFoundWithThePath) {
  struct Case {
    std::string_view url;
    std::string_view path;
  };
  const Case cases[] = {
      {"orvane://localhost/", "index.html"},
      {"orvane://localhost/some/route?q#f", "some/route"},
      {"orvane://localhost/%E6%AD%A3%FF", "\xE6\xAD\xA3\xEF\xBF\xBD"},
      {"orvane://example/a", "index.html"},
  };
  for (const auto& c : cases)
    expect_not_found(answer_local_request(table_without_index, "https://quorin.site", c.url),
                     "https://quorin.site", c.path);
}

TEST(LocalContentHandler, AnswersThroughThePoolExactlyOnce) {
  auto log = std::make_shared<AnswerLog>();
  WorkerPool pool(2);
  auto registration =
      register_local_scheme(table_without_index, "https://quorin.site/vantor/", false, pool);
  EXPECT_EQ(registration.scheme, "orvane");
  registration.handler->handle({"GET", "orvane://localhost/x", {}, {}, {}},
                               recording_responder(log, 1));
  ASSERT_TRUE(log->wait_for(1));
  pool.shutdown(WorkerPool::QueuedTasks::Run);
  const auto answers = log->answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_NE(answers[0].thread, std::this_thread::get_id());
  expect_not_found(answers[0].response, "https://quorin.site", "x");
}

TEST(LocalContentHandler, AddedToASetupUnlessTheSchemeIsTaken) {
  WorkerPool pool(1);
  WebViewSetup setup;
  setup.start_url = "https://quorin.site/vantor/";
  setup.schemes.push_back({"ipc", nullptr});
  EXPECT_TRUE(add_local_scheme(setup, table_without_index, false, pool));
  ASSERT_EQ(setup.schemes.size(), 2u);
  EXPECT_EQ(setup.schemes[1].scheme, "orvane");
  auto* handler = dynamic_cast<LocalContentHandler*>(setup.schemes[1].handler.get());
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(handler->window_origin(), "https://quorin.site");

  const auto own = setup.schemes[1].handler;
  EXPECT_FALSE(add_local_scheme(setup, table_without_index, true, pool));
  ASSERT_EQ(setup.schemes.size(), 2u);
  EXPECT_EQ(setup.schemes[1].handler, own);
}

TEST(LocalContentHandler, RequestThePoolCannotTakeIsStillAnsweredOnce) {
  auto log = std::make_shared<AnswerLog>();
  WorkerPool pool(1);
  LocalContentHandler handler(table_without_index, "http://orvane.localhost", pool);
  pool.shutdown(WorkerPool::QueuedTasks::Run);
  handler.handle({"GET", "orvane://localhost/", {}, {}, {}}, recording_responder(log, 7));
  const auto answers = log->answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].response.status, 500);
  EXPECT_EQ(answers[0].response.header_block(),
            "Content-Type: text/plain\nAccess-Control-Allow-Origin: http://orvane.localhost\n");
}

TEST(LocalContentHandler, EveryRequestUnderTheLocalOriginGetsThePage) {
  const std::string page = expected_page();
  constexpr std::string_view origin = "https://" ZORVIK_MAKER_HOST;
  struct Case {
    std::string_view url;  // as the web view sees it
    bool use_https_scheme;
    int status;  // 0: not intercepted
    std::string_view content_type;
  };
  const Case cases[] = {
      {"http://orvane.localhost", false, 200, "text/html"},
      {"http://orvane.localhost/", false, 200, "text/html"},
      {"http://orvane.localhost/index.html?x=1&y=2#top", false, 200, "text/html"},
      {"http://orvane.localhost/some/route", false, 200, "text/html"},
      {"http://orvane.localhost/app.js", false, 200, "text/html"},
      {"http://orvane.localhost/styles/site.css?v=3", false, 200, "text/html"},
      {"http://orvane.localhost/logo.svg", false, 200, "image/svg+xml"},
      {"http://orvane.localhost/logo.SVG", false, 200, "text/html"},
      {"http://orvane.localhost/%69ndex.html", false, 200, "text/html"},
      {"http://orvane.localhost/index.html/", false, 200, "text/html"},
      {"http://orvane.localhost/%E6%AD%A3%FF/..\\x", false, 200, "text/html"},
      {"http://orvane.example/", false, 200, "text/html"},
      {"http://orvane.example/logo.svg", false, 200, "text/html"},  // its path counts as empty
      {"https://orvane.localhost/", false, 0, ""},
      {"https://orvane.localhost/logo.svg", true, 200, "image/svg+xml"},
      {"http://orvane.localhost/", true, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto url = rewrite_intercepted_url(c.url, "orvane", c.use_https_scheme);
    if (c.status == 0) {
      EXPECT_FALSE(url);
      continue;
    }
    ASSERT_TRUE(url);
    const HttpResponse response = answer_local_request(compiled_asset_table(), origin, *url);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.reason, "OK");
    EXPECT_EQ(response.header_block(), "Access-Control-Allow-Origin: " + std::string(origin) +
                                           "\nContent-Type: " + std::string(c.content_type) + "\n");
    EXPECT_EQ(text(response.body), page);
  }
}

TEST(LocalContentHandler, ResolveTriesFourKeysAndSkipsStreamsThatDoNotDecode) {
  TestTable tables({{"/a.html", "A"},
                    {"/docs/index.html", "D"},
                    {"/index.html", "I"},
                    {"/x", "X"},
                    {"/x.html", "XH"}},
                   {{"/broken", {0xFF, 0x00}}, {"/broken.html", {0x01}}});
  struct Case {
    std::string_view path;
    std::string_view key;
    std::string_view body;
  };
  const Case cases[] = {
      {"x", "/x", "X"},
      {"a", "/a.html", "A"},
      {"a.html", "/a.html", "A"},
      {"docs", "/docs/index.html", "D"},
      {"docs\\", "/docs/index.html", "D"},
      {"./docs/.", "/docs/index.html", "D"},
      {"nothing", "/index.html", "I"},
      {"broken", "/index.html", "I"},
      {"index.html", "/index.html", "I"},
      {"X", "/index.html", "I"},
  };
  for (const auto& c : cases) {
    auto resolved = resolve_asset(tables.table(), c.path);
    ASSERT_TRUE(resolved) << c.path;
    EXPECT_EQ(resolved->key, c.key) << c.path;
    EXPECT_EQ(text(resolved->bytes), c.body) << c.path;
  }
}

TEST(LocalContentHandler, HtmlKeysAreServedAsRepairedUtf8AndOthersAsStored) {
  const std::string bytes = "<p>\xE6\xAD\xA3\xFF\xE2\x82</p>";
  TestTable tables({{"/bad.html", bytes}, {"/bad.bin", bytes}, {"/empty.css", ""}});
  auto html = answer_local_request(tables.table(), "null", "orvane://localhost/bad.html");
  EXPECT_EQ(text(html.body), "<p>\xE6\xAD\xA3\xEF\xBF\xBD\xEF\xBF\xBD</p>");
  EXPECT_EQ(html.headers[1].value, "text/html");
  auto bin = answer_local_request(tables.table(), "null", "orvane://localhost/bad.bin");
  EXPECT_EQ(text(bin.body), bytes);
  EXPECT_EQ(bin.headers[1].value, "text/html");  // sniffed as HTML
  auto empty = answer_local_request(tables.table(), "null", "orvane://localhost/empty.css");
  EXPECT_EQ(empty.status, 200);
  EXPECT_TRUE(empty.body.empty());  // handed over as no stream
  EXPECT_EQ(empty.header_block(), "Access-Control-Allow-Origin: null\nContent-Type: text/css\n");
}

TEST(LocalContentHandler, MethodHeadersAndBodyDoNotChangeTheAnswer) {
  auto log = std::make_shared<AnswerLog>();
  WorkerPool pool(2);
  int id = 0;
  for (bool https : {false, true}) {
    auto main_window = register_local_scheme(compiled_asset_table(),
                                             "https://" ZORVIK_MAKER_HOST "/vantor/", https, pool);
    auto local_window = register_local_scheme(compiled_asset_table(),
                                              "http://orvane.localhost/index.html", https, pool);
    for (const auto& handler : {main_window.handler, local_window.handler})
      for (std::string method : {"GET", "POST", "HEAD", "OPTIONS", "DELETE"})
        handler->handle({method,
                         "orvane://localhost/app.js?x",
                         {{"Accept", "application/json"}, {"Range", "bytes=0-3"}},
                         {'{', '}'},
                         {}},
                        recording_responder(log, id++));
  }
  ASSERT_TRUE(log->wait_for(20));
  pool.shutdown(WorkerPool::QueuedTasks::Run);
  const auto answers = log->answers();
  ASSERT_EQ(answers.size(), 20u);
  const std::string page = expected_page();
  for (const auto& answer : answers) {
    const bool main = answer.request % 10 < 5;
    EXPECT_EQ(answer.response.status, 200);
    EXPECT_EQ(answer.response.header_block(),
              std::string("Access-Control-Allow-Origin: ") +
                  (main ? "https://" ZORVIK_MAKER_HOST : "http://orvane.localhost") +
                  "\nContent-Type: text/html\n");
    EXPECT_EQ(text(answer.response.body), page);
  }
}

// Many requests in flight from several threads, each for one of several files: every request is
// answered exactly once, with its own file. Run it under ThreadSanitizer as well.
TEST(LocalContentHandler, ConcurrentRequestsAreEachAnsweredOnceWithTheirOwnFile) {
  std::map<std::string, std::string> files;
  for (int i = 0; i < 8; ++i)
    files["/f" + std::to_string(i) + ".txt"] =
        std::string(200 + 50 * i, static_cast<char>('a' + i));
  files["/index.html"] = expected_page();
  TestTable tables(files);
  auto log = std::make_shared<AnswerLog>();
  constexpr int submitters = 4, per_submitter = 1000, total = submitters * per_submitter;
  {
    WorkerPool pool(4);
    auto registration = register_local_scheme(tables.table(), "https://quorin.site/", false, pool);
    std::vector<std::thread> threads;
    for (int t = 0; t < submitters; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < per_submitter; ++i) {
          const int id = t * per_submitter + i;
          registration.handler->handle(
              {"GET", "orvane://localhost/f" + std::to_string(id % 9) + ".txt", {}, {}, {}},
              recording_responder(log, id));
        }
      });
    for (auto& thread : threads)
      thread.join();
    ASSERT_TRUE(log->wait_for(total));
  }
  const auto answers = log->answers();
  ASSERT_EQ(answers.size(), static_cast<std::size_t>(total));
  std::vector<int> seen(total, 0);
  for (const auto& answer : answers) {
    ++seen[answer.request];
    const int file = answer.request % 9;
    const std::string expected =
        file == 8 ? files["/index.html"] : files["/f" + std::to_string(file) + ".txt"];
    EXPECT_EQ(answer.response.status, 200);
    EXPECT_EQ(text(answer.response.body), expected);
    EXPECT_EQ(answer.response.headers[1].value, file == 8 ? "text/html" : "text/plain");
  }
  for (int id = 0; id < total; ++id)
    EXPECT_EQ(seen[id], 1) << id;
}

}  // namespace
}  // namespace zorvik
