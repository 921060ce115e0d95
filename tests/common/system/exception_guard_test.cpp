#include "common/system/exception_guard.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/system/named_thread.h"
#include "common/system/worker_pool.h"

namespace zorvik {
namespace {

// Every way an exception can escape program code ends in one fail-fast line naming the thread,
// a position and the exception's text, and SIGABRT; never the runtime's "terminate called".
struct EscapeCase {
  const char* name;
  std::function<void()> escape;
  const char* line;  // pattern of the whole diagnostic
};

void PrintTo(const EscapeCase& c, std::ostream* os) {
  *os << c.name;
}

class EscapedExceptionDeathTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapedExceptionDeathTest, EndsThroughFailFast) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const EscapeCase& c = GetParam();
  EXPECT_EXIT(
      {
        install_terminate_handler();
        set_current_thread_name("main");
        c.escape();
      },
      ::testing::KilledBySignal(SIGABRT), std::string("^") + c.line + "\n$");
}

[[noreturn]] void throw_runtime_error() {
  throw std::runtime_error("boom");
}

void throw_through_noexcept() noexcept {
  throw_runtime_error();
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, EscapedExceptionDeathTest,
    ::testing::Values(
        EscapeCase{"MainThread", [] { run_guarded([] { throw_runtime_error(); }); },
                   "thread 'main' failed at .*exception_guard_test\\.cpp:[0-9]+:[0-9]+: "
                   "uncaught exception: boom"},
        EscapeCase{"NotAStdException", [] { run_guarded([] { throw 42; }); },
                   "thread 'main' failed at .*exception_guard_test\\.cpp:[0-9]+:[0-9]+: "
                   "uncaught exception: unknown exception"},
        EscapeCase{"NamedThread",
                   [] {
                     (void)run_on_named_thread("generated orvane context creation", 1 << 20,
                                               [] { throw std::bad_alloc(); });
                   },
                   "thread 'generated orvane context creation' failed at "
                   ".*named_thread\\.cpp:[0-9]+:[0-9]+: uncaught exception: std::bad_alloc"},
        EscapeCase{"WorkerTask",
                   [] {
                     WorkerPool pool(1, "async runtime worker");
                     pool.submit([] { throw_runtime_error(); });
                     pool.shutdown(WorkerPool::QueuedTasks::Run);
                   },
                   "thread 'async runtime worker' failed at .*worker_pool\\.cpp:[0-9]+:[0-9]+: "
                   "uncaught exception: boom"},
        EscapeCase{"OutOfNoexcept", [] { throw_through_noexcept(); },
                   "thread 'main' failed at .*exception_guard\\.cpp:[0-9]+:[0-9]+: "
                   "uncaught exception: boom"},
        EscapeCase{"UnguardedThread", [] { std::thread([] { throw_runtime_error(); }).join(); },
                   "thread '<unnamed>' failed at .*exception_guard\\.cpp:[0-9]+:[0-9]+: "
                   "uncaught exception: boom"},
        EscapeCase{"TerminateWithoutException", [] { std::terminate(); },
                   "thread 'main' failed at .*exception_guard\\.cpp:[0-9]+:[0-9]+: "
                   "std::terminate called without an active exception"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunGuarded, ReturnsWhatTheBodyReturns) {
  EXPECT_EQ(run_guarded([] { return 7; }), 7);
  int ran = 0;
  run_guarded([&] { ++ran; });
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace zorvik
