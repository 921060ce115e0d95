#include "window/page_loads.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zorvik {
namespace {

constexpr const char* kHosted = "https://quorin.site/vantor/";

// Records what PageLoads asks of the web view.
class RecordingNavigator final : public PageNavigator {
 public:
  std::vector<std::string> asked;
  std::vector<std::string> said;
  std::string last_page;
  std::optional<std::string> offline_address;  // what the engine reports for the offline page
  void open(const std::string& url) override { asked.push_back("open " + url); }
  std::optional<std::string> show_offline_page(const std::string& html,
                                               const std::string& failed_url) override {
    asked.push_back("offline page for " + failed_url);
    last_page = html;
    return offline_address;
  }
  void schedule_retry(std::chrono::milliseconds delay) override {
    asked.push_back("retry in " + std::to_string(delay.count()) + " ms");
  }
  void cancel_retry() override { asked.push_back("cancel retry"); }
  void say(const std::string& line) override { said.push_back(line); }
};

LoadFailure unreachable(std::string_view url) {
  return {url, false, NavigationError::CannotConnect, "Connection refused"};
}

struct PageLoadsTest : ::testing::Test {
  RecordingNavigator navigator;
  std::shared_ptr<PageAccess> access = std::make_shared<PageAccess>();
  int loaded = 0;
  NavigationId next = 1;
  PageLoads loads{HostedPage{kHosted, "Zorvik", OfflinePageLanguage::English, "main"}, navigator,
                  access, [this] { ++loaded; }};

  // The engine's report of one failed load, then of the offline page it was asked for.
  void fail(const LoadFailure& failure) {
    const NavigationId id = next++;
    loads.navigation_started(id);
    const bool offline = loads.load_failed(id, failure);
    loads.finished(id);
    if (offline) {
      const NavigationId page = next++;
      loads.navigation_started(page);
      loads.committed(page, navigator.offline_address.value_or("about:blank"));
      loads.finished(page);
    }
  }
  void fail(const std::string& url) { fail(unreachable(url)); }
  void succeed() {
    const NavigationId id = next++;
    loads.navigation_started(id);
    loads.committed(id, kHosted);
    loads.finished(id);
  }
};

TEST_F(PageLoadsTest, AFailedHostedLoadShowsTheOfflinePageAndRetriesAtAGrowingPace) {
  fail("https://quorin.site/vantor/app?token=secret");
  ASSERT_EQ(navigator.asked, (std::vector<std::string>{
                                 "offline page for https://quorin.site/vantor/app?token=secret",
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

  loads.retry_due();
  succeed();
  EXPECT_EQ(loaded, 1);
  // Said once it shows, and once the app is back; never a query string.
  EXPECT_EQ(navigator.said,
            (std::vector<std::string>{
                "web view main: offline page shown in place of https://quorin.site/vantor/app?…: "
                "cannot connect (Connection refused)",
                "web view main: offline page shown in place of https://quorin.site/vantor/: "
                "cannot connect (Connection refused)",
                "web view main: offline page shown in place of https://quorin.site/vantor/: "
                "cannot connect (Connection refused)",
                "web view main: recovered: https://quorin.site/vantor/ reached again"}));
}

TEST_F(PageLoadsTest, TheNetworkBackOrAResumeRetriesAtOnceAndARealPageStartsThePacesAfresh) {
  for (const bool resume : {false, true}) {
    SCOPED_TRACE(resume ? "resume from sleep" : "network back");
    auto back = [&] { resume ? loads.system_resumed() : loads.network_changed(true); };
    fail(kHosted);
    loads.network_changed(false);
    navigator.asked.clear();
    back();
    EXPECT_EQ(navigator.asked,
              (std::vector<std::string>{"cancel retry", "open https://quorin.site/vantor/"}));
    back();  // a retry on its way is not asked again
    EXPECT_EQ(navigator.asked.size(), 2u);
    EXPECT_EQ(navigator.said.back(), resume
                                         ? "web view main: retrying at once: the system resumed"
                                         : "web view main: retrying at once: the network is back");

    succeed();
    EXPECT_TRUE(access->open());
    EXPECT_FALSE(loads.offline_page_shown());
    navigator.asked.clear();
    back();  // a live page is left alone: the app handles its own reconnection
    EXPECT_TRUE(navigator.asked.empty());
    fail(kHosted);
    EXPECT_EQ(navigator.asked.back(), "retry in 2000 ms");
    succeed();
  }
  EXPECT_EQ(loaded, 4);
}

TEST_F(PageLoadsTest, FailuresThatAreNoHostOutOfReachLeaveTheUserWhereTheyAre) {
  // An export link, window.stop(), a 401 that asks to sign in again, a certificate the engine
  // explains, another site down: the page loaded stays, and nothing reloads the start page.
  succeed();
  const LoadFailure failures[] = {
      {"https://quorin.site/vantor/export.csv", true, NavigationError::BecameDownload, "x"},
      {"https://quorin.site/vantor/slow", false, NavigationError::Cancelled, "x"},
      {"https://quorin.site/vantor/items/9", true, NavigationError::Other, "404"},
      {"https://quorin.site/vantor/", false, NavigationError::Certificate, "x"},
      {"https://elsewhere.example/", false, NavigationError::CannotConnect, "x"},
      {"http://quorin.site/vantor/", false, NavigationError::CannotConnect, "x"},  // other scheme
      {"", false, NavigationError::CannotConnect, "x"},  // the engine did not say which
  };
  for (const LoadFailure& failure : failures) {
    SCOPED_TRACE(std::string(failure.url) + " " + navigation_error_name(failure.error));
    fail(failure);
    loads.retry_due();
    loads.network_changed(true);
    loads.system_resumed();
    EXPECT_TRUE(navigator.asked.empty());
    EXPECT_TRUE(access->open());
    EXPECT_FALSE(loads.offline_page_shown());
  }
  EXPECT_EQ(loaded, 2);  // the start page, and the 404 page the server answered with
}

TEST_F(PageLoadsTest, AnOfflinePageWhoseOwnLoadIsReplacedLeavesTheNextPageWhole) {
  // The page still shown navigates again before the offline page asked for commits: the runtime
  // ends the offline page's navigation as cancelled, and the page it replaced is real.
  loads.navigation_started(1);
  ASSERT_TRUE(loads.load_failed(1, unreachable(kHosted)));
  loads.navigation_started(2);  // the offline page
  loads.navigation_started(3);
  EXPECT_FALSE(loads.load_failed(2, {"", false, NavigationError::Cancelled, "x"}));
  loads.committed(3);
  loads.finished(3);
  EXPECT_EQ(loaded, 1);
  EXPECT_TRUE(access->open());
  EXPECT_FALSE(loads.offline_page_shown());
  EXPECT_EQ(navigator.asked,
            (std::vector<std::string>{"offline page for https://quorin.site/vantor/"}));

  // Stopped with nothing after it: the page it was to replace stays, and may reach the program.
  loads.navigation_started(4);
  ASSERT_TRUE(loads.load_failed(4, unreachable(kHosted)));
  loads.navigation_started(5);
  loads.load_failed(5, {"", false, NavigationError::Cancelled, "x"});
  loads.finished(5);
  EXPECT_TRUE(access->open());
  EXPECT_EQ(navigator.said, std::vector<std::string>{});
}

TEST_F(PageLoadsTest, TheOfflinePageIsKnownByTheAddressItCommitsAt) {
  // WebKitGTK may begin a load asked for just as the offline page was, then cancel it for the
  // offline page, or report that load's start and commit the offline page under it.
  constexpr const char* kOfflineAddress = "about:blank";
  navigator.offline_address = kOfflineAddress;
  for (const bool cancelled_first : {true, false}) {
    SCOPED_TRACE(cancelled_first ? "the other load cancelled first" : "committed under it");
    const int loaded_before = loaded;
    const NavigationId failed = next++;
    loads.navigation_started(failed);
    ASSERT_TRUE(loads.load_failed(failed, unreachable(kHosted)));
    loads.finished(failed);
    NavigationId shown = next++;
    loads.navigation_started(shown);
    if (cancelled_first) {
      loads.load_failed(
          shown, {"https://quorin.site/vantor/inbox", false, NavigationError::Cancelled, "x"});
      loads.finished(shown);
      loads.navigation_started(shown = next++);
    }
    loads.committed(shown, kOfflineAddress);
    loads.finished(shown);
    EXPECT_TRUE(loads.offline_page_shown());
    EXPECT_FALSE(access->open());
    EXPECT_EQ(loaded, loaded_before);
    EXPECT_EQ(navigator.asked.back(), "retry in 2000 ms");
    succeed();
  }
}

TEST_F(PageLoadsTest, AFailureOfANavigationAlreadyReplacedSaysNothing) {
  loads.navigation_started(1);
  loads.navigation_started(2);
  EXPECT_FALSE(loads.load_failed(1, unreachable(kHosted)));
  loads.committed(2);
  loads.finished(2);
  EXPECT_TRUE(navigator.asked.empty());
  EXPECT_EQ(loaded, 1);
}

TEST_F(PageLoadsTest, ThePageReachesTheProgramAgainOnceANavigationLeavesTheOfflinePage) {
  fail(kHosted);
  EXPECT_FALSE(access->open());
  loads.navigation_started(10);  // the Retry link
  EXPECT_TRUE(access->open());
  loads.committed(10);
  loads.finished(10);
  EXPECT_EQ(loaded, 1);
}

TEST_F(PageLoadsTest, ANavigationAwayFromTheOfflinePageHoldsTheRetriesUntilItEnds) {
  // The user clicks Retry: no retry of ours replaces that load of the start page while it runs.
  fail(kHosted);
  navigator.asked.clear();
  loads.navigation_started(10);
  loads.retry_due();  // a pause that ended as the click came
  loads.network_changed(true);
  loads.system_resumed();
  EXPECT_EQ(navigator.asked, std::vector<std::string>{"cancel retry"});
  // Stopped, it leaves the offline page shown, and the retries go on.
  loads.load_failed(10, {kHosted, false, NavigationError::Cancelled, "x"});
  EXPECT_EQ(navigator.asked.back(), "retry in 2000 ms");
  EXPECT_TRUE(loads.offline_page_shown());
  EXPECT_FALSE(access->open());
}

TEST_F(PageLoadsTest, PageLoadedForEveryRealPageAndNeverForAFailedLoad) {
  succeed();
  succeed();
  loads.navigation_started(10);
  loads.load_failed(10, unreachable("https://elsewhere.example/"));
  loads.finished(10);  // the end of a load that failed
  loads.finished(11);  // of one never begun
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
