#include "window/page_loads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvik {
namespace {

constexpr const char* kHosted = "https://quorin.site/vantor/";

// Records what PageLoads asks of the web view.
class RecordingNavigator final : public PageNavigator {
 public:
  std::vector<std::string> asked;
  std::string last_page;
  void open(const std::string& url) override { asked.push_back("open " + url); }
  void show_offline_page(const std::string& html, const std::string& failed_url) override {
    asked.push_back("offline page for " + failed_url);
    last_page = html;
  }
  void schedule_retry(std::chrono::milliseconds delay) override {
    asked.push_back("retry in " + std::to_string(delay.count()) + " ms");
  }
  void cancel_retry() override { asked.push_back("cancel retry"); }
};

struct PageLoadsTest : ::testing::Test {
  RecordingNavigator navigator;
  std::shared_ptr<PageAccess> access = std::make_shared<PageAccess>();
  int loaded = 0;
  PageLoads loads{HostedPage{kHosted, "Zorvik", OfflinePageLanguage::English}, navigator, access,
                  [this] { ++loaded; }};

  // The engine's report of one failed load of `url`, then of the offline page it was asked for.
  void fail(const std::string& url, bool cancelled = false) {
    loads.navigation_started();
    if (loads.load_failed({url, cancelled, "Connection refused"})) {
      loads.navigation_started();
      loads.committed();
      loads.finished();
    }
  }
  void succeed() {
    loads.navigation_started();
    loads.committed();
    loads.finished();
  }
};

TEST_F(PageLoadsTest, AFailedHostedLoadShowsTheOfflinePageAndRetriesAtAGrowingPace) {
  fail("https://quorin.site/vantor/app");
  ASSERT_EQ(navigator.asked,
            (std::vector<std::string>{"offline page for https://quorin.site/vantor/app",
                                      "retry in 2000 ms"}));
  EXPECT_NE(navigator.last_page.find("Connection refused"), std::string::npos);
  EXPECT_NE(navigator.last_page.find("quorin.site cannot be reached"), std::string::npos);
  EXPECT_TRUE(loads.offline_page_shown());
  EXPECT_FALSE(access->open());
  EXPECT_EQ(loaded, 0);

  navigator.asked.clear();
  loads.retry_due();
  fail(kHosted);
  loads.retry_due();
  fail(kHosted);
  EXPECT_EQ(navigator.asked,
            (std::vector<std::string>{
                "open https://quorin.site/vantor/", "offline page for https://quorin.site/vantor/",
                "retry in 4000 ms", "open https://quorin.site/vantor/",
                "offline page for https://quorin.site/vantor/", "retry in 8000 ms"}));
}

TEST_F(PageLoadsTest, TheNetworkBackRetriesAtOnceAndARealPageStartsThePacesAfresh) {
  fail(kHosted);
  loads.network_changed(false);
  navigator.asked.clear();
  loads.network_changed(true);
  EXPECT_EQ(navigator.asked,
            (std::vector<std::string>{"cancel retry", "open https://quorin.site/vantor/"}));
  loads.network_changed(true);  // a retry on its way is not asked again
  EXPECT_EQ(navigator.asked.size(), 2u);

  succeed();
  EXPECT_EQ(loaded, 1);
  EXPECT_TRUE(access->open());
  EXPECT_FALSE(loads.offline_page_shown());
  navigator.asked.clear();
  fail(kHosted);
  EXPECT_EQ(navigator.asked.back(), "retry in 2000 ms");
}

TEST_F(PageLoadsTest, FailuresThatSayNothingOfTheHostKeepTheEnginesPage) {
  fail(kHosted, /*cancelled=*/true);
  fail("https://elsewhere.example/");
  fail("http://quorin.site/vantor/");  // another origin: the scheme differs
  EXPECT_TRUE(navigator.asked.empty());
  EXPECT_TRUE(access->open());
  EXPECT_FALSE(loads.offline_page_shown());
}

TEST_F(PageLoadsTest, ThePageReachesTheProgramAgainOnceANavigationLeavesTheOfflinePage) {
  fail(kHosted);
  EXPECT_FALSE(access->open());
  loads.navigation_started();  // the Retry link
  EXPECT_TRUE(access->open());
  loads.committed();
  loads.finished();
  EXPECT_EQ(loaded, 1);
}

TEST_F(PageLoadsTest, PageLoadedForEveryRealPageAndNeverForAFailedLoad) {
  succeed();
  succeed();
  loads.navigation_started();
  loads.load_failed({"https://elsewhere.example/", false, "x"});
  loads.finished();  // the end of a load that failed
  EXPECT_EQ(loaded, 2);
}

TEST(PageAccess, HandlersAnswerOnlyWhileThePageMayReachTheProgram) {
  struct Counting final : SchemeHandler, PageMessageHandler {
    int requests = 0, messages = 0;
    void handle(HttpRequest, ResponderPtr) override { ++requests; }
    void on_message(std::string_view, std::string_view, std::shared_ptr<ScriptEvaluator>) override {
      ++messages;
    }
  };
  struct Answer final : Responder {
    int* status;
    explicit Answer(int* s) : status(s) {}
    void respond(HttpResponse response) override { *status = response.status; }
  };
  auto inner = std::make_shared<Counting>();
  auto access = std::make_shared<PageAccess>();
  WebViewSetup setup;
  setup.schemes = {{"ipc", inner}};
  setup.message_handler = inner;
  put_handlers_behind(setup, access);

  int status = 0;
  access->set_open(false);
  setup.schemes[0].handler->handle(HttpRequest{}, std::make_unique<Answer>(&status));
  setup.message_handler->on_message("{}", "about:blank", nullptr);
  EXPECT_EQ(status, 403);
  EXPECT_EQ(inner->requests + inner->messages, 0);

  access->set_open(true);
  setup.schemes[0].handler->handle(HttpRequest{}, std::make_unique<Answer>(&status));
  setup.message_handler->on_message("{}", "https://quorin.site/vantor/", nullptr);
  EXPECT_EQ(inner->requests, 1);
  EXPECT_EQ(inner->messages, 1);
}

}  // namespace
}  // namespace zorvik
