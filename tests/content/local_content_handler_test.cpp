#include "content/local_content_handler.h"

#include <gtest/gtest.h>

#include <string>

#include "content/recording_responder.h"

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
  registration.handler->handle({"GET", "orvane://localhost/x", {}, {}},
                               recording_responder(log, 1));
  ASSERT_TRUE(log->wait_for(1));
  pool.shutdown(WorkerPool::QueuedTasks::Run);
  const auto answers = log->answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_NE(answers[0].thread, std::this_thread::get_id());
  expect_not_found(answers[0].response, "https://quorin.site", "x");
}

TEST(LocalContentHandler, RequestThePoolCannotTakeIsStillAnsweredOnce) {
  auto log = std::make_shared<AnswerLog>();
  WorkerPool pool(1);
  LocalContentHandler handler(table_without_index, "http://orvane.localhost", pool);
  pool.shutdown(WorkerPool::QueuedTasks::Run);
  handler.handle({"GET", "orvane://localhost/", {}, {}}, recording_responder(log, 7));
  const auto answers = log->answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].response.status, 500);
  EXPECT_EQ(answers[0].response.header_block(),
            "Content-Type: text/plain\nAccess-Control-Allow-Origin: http://orvane.localhost\n");
}

}  // namespace
}  // namespace zorvik
