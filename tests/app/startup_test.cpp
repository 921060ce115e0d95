/*
 * Drives run_application against a RecordingShell and checks, from what the shell recorded, the
 * order of start-up steps, module registrations and lifecycle events. It also checks the one
 * start-up log line, the thread count when the loop starts and the main window that gets created.
 * StartupSteps::production() supplies the real steps, and each test replaces single fields to
 * observe a step or inject a failure. The death tests make the shell, the environment, the
 * descriptor thread or the address space fail, and expect SIGABRT with a "thread '...' failed at
 * file:line:col: message" line ending stderr. runtime_folder_assignment is checked directly as a
 * function of a mode and a folder.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>

#include "app/shell_app.h"
#include "common/system/exception_guard.h"
#include "common/system/fail_fast.h"
#include "common/system/os_version.h"
#include "support/recording_shell.h"

namespace zorvik {
namespace {

using testing::RecordingShell;

// The real steps, except that the descriptor is observed: it must come after the key.
StartupSteps observed_steps(std::vector<std::string>& trace) {
  StartupSteps steps = StartupSteps::production();
  // The production key maker is copied out before the field is replaced, and the wrapper captures
  // that copy by value, so it still calls the real maker after steps is returned; trace is
  // captured by reference and must outlive the run.
  auto make_key = steps.make_invoke_key;
  steps.make_invoke_key = [&trace, make_key] {
    trace.push_back("invoke key");
    return make_key();
  };
  steps.build_descriptor = [&trace] {
    // Recording the current thread's name lets the test prove the descriptor is built on its own
    // named thread, not on main.
    trace.push_back(std::string("descriptor on ") + current_thread_name());
    return build_app_descriptor();
  };
  return steps;
}

TEST(Startup, StepsModulesAndEventsInOrder) {
  // Naming this thread "main" makes the descriptor trace entry, which carries a different name,
  // show that the work left this thread.
  set_current_thread_name("main");
  RecordingShell shell;
  std::vector<std::string> trace;
  EXPECT_EQ(run_application(shell, observed_steps(trace)), 0);

  // The key entry must precede the descriptor entry, which records the descriptor thread's name.
  EXPECT_EQ(trace, (std::vector<std::string>{"invoke key",
                                             "descriptor on generated orvane context creation"}));
  // The event loop is created first and every module is registered before run; the main window is
  // created only after run, from inside the running loop.
  EXPECT_EQ(shell.calls,
            (std::vector<std::string>{
                "create_event_loop", "register_module path", "register_module event",
                "register_module window", "register_module webview", "register_module app",
                "register_module resources", "register_module image", "register_module menu",
                "register_module __ORVANE_CHANNEL__", "run", "create_window main"}));
  EXPECT_EQ(shell.events,
            (std::vector<std::string>{"ready", "destroyed main", "exit_requested", "exit"}));
  EXPECT_FALSE(shell.prevented_exit);
  // No tray module is registered, even though the catalogue has one.
  EXPECT_EQ(shell.find_module("tray"), nullptr);
}

// One line for the log once the event loop exists: the program, the system and the engine.
TEST(Startup, LogsOneStartupLineOnceTheEventLoopExists) {
  RecordingShell shell;
  std::vector<std::string> noted;
  std::size_t calls_before = 0;
  StartupSteps steps = StartupSteps::production();
  // The hook records how many shell calls had been made when the line was logged; 1 means only
  // create_event_loop had happened.
  steps.note_in_log = [&](std::string_view line) {
    noted.emplace_back(line);
    calls_before = shell.calls.size();
  };
  ASSERT_EQ(run_application(shell, steps), 0);
  EXPECT_EQ(noted, std::vector<std::string>{"Zorvik 0.1.0 started on " + os_version() +
                                            "; the recording shell's engine"});
  EXPECT_EQ(calls_before, 1u) << "after create_event_loop and before anything else";
}

// A loop that cannot be made leaves the line in the log before the fail-fast one.
TEST(StartupDeathTest, StartupLineComesBeforeTheEventLoopsFailure) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // Everything is built inside the statement given to EXPECT_EXIT, because the threadsafe
  // death-test style re-runs the test in a fresh child process and only that child should start.
  auto start = [] {
    set_current_thread_name("main");
    RecordingShell shell;
    shell.fail_at = "create_event_loop";
    shell.failure_text = "no display";
    StartupSteps steps = StartupSteps::production();
    steps.note_in_log = [](std::string_view line) {
      // The line is printed with a "log: " prefix so the pattern can prove it reaches stderr
      // before the fail-fast line; %.*s is used because a string_view need not end in a null byte.
      std::fprintf(stderr, "log: %.*s\n", static_cast<int>(line.size()), line.data());
    };
    run_application(shell, steps);
  };
  EXPECT_EXIT(start(), ::testing::KilledBySignal(SIGABRT),
              "^log: Zorvik 0\\.1\\.0 started on .+; the recording shell's engine\n"
              "thread 'main' failed at .*: Zorvik桌面壳启动失败: no display\n$");
}

// Each entry of /proc/self/task is one thread of this process on Linux, so counting entries counts
// threads.
std::size_t threads_in_process() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ++n;
  return n;
}

// Before the loop runs, the descriptor thread is the only other thread, and it has ended.
TEST(Startup, NoThreadOfTheProgramRunsWhenTheLoopStarts) {
  RecordingShell shell;
  const std::size_t before = threads_in_process();
  std::size_t at_run = 0;
  // on_run fires when the shell's loop starts, so at_run is the thread count at that moment.
  shell.on_run = [&] { at_run = threads_in_process(); };
  ASSERT_EQ(run_application(shell), 0);
  // Equal counts mean the descriptor thread made during start-up has already ended by the time the
  // loop runs.
  EXPECT_EQ(at_run, before);
}

TEST(Startup, MainWindowIsRealisedFromItsRecord) {
  RecordingShell shell;
  ASSERT_EQ(run_application(shell), 0);
  ASSERT_EQ(shell.created.size(), 1u);
  const auto& window = shell.created[0];
  EXPECT_EQ(window.spec.title, "Zorvik");
  EXPECT_EQ(window.setup.label, "main");
  // The start URL is built from maker_host() with a fixed path.
  EXPECT_EQ(window.setup.start_url, "https://" + std::string(maker_host()) + "/vantor/");
  // Both custom schemes must be present in this order, each with a handler, plus a message handler
  // for the other transport.
  ASSERT_EQ(window.setup.schemes.size(), 2u);
  EXPECT_EQ(window.setup.schemes[0].scheme, "orvane");
  EXPECT_EQ(window.setup.schemes[1].scheme, "ipc");
  EXPECT_TRUE(window.setup.schemes[0].handler && window.setup.schemes[1].handler);
  EXPECT_TRUE(window.setup.message_handler);
  // internals, transport, metadata, combined, then the path, event and window modules' scripts
  EXPECT_EQ(window.setup.init_scripts.size(), 7u);
  EXPECT_EQ(window.icon.width, 32u);
  EXPECT_EQ(window.icon.height, 32u);
  // A 32 by 32 icon at 4 bytes per RGBA pixel needs 32 * 32 * 4 = 4096 bytes.
  EXPECT_EQ(window.icon.rgba.size(), 4096u);
}

TEST(Startup, RuntimeFolderIsSetOnlyForAFixedRuntime) {
  WebviewInstallMode fixed{WebviewInstallMode::Kind::FixedRuntime, false, "runtime"};
  // For a fixed runtime the value joins the executable folder and the mode's path: "/opt/zorvik"
  // and "runtime" give "/opt/zorvik/runtime".
  auto assignment = runtime_folder_assignment(fixed, std::string("/opt/zorvik"));
  ASSERT_TRUE(assignment);
  EXPECT_EQ(assignment->name, "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER");
  EXPECT_EQ(assignment->value, "/opt/zorvik/runtime");
  // Without a known executable folder there is no assignment, even for a fixed runtime; a
  // default-constructed mode gives none either.
  EXPECT_FALSE(runtime_folder_assignment(fixed, std::nullopt));
  EXPECT_FALSE(runtime_folder_assignment({}, std::string("/opt/zorvik")));
}

// Each start-up failure ends the process through the fail-fast path (SIGABRT on Linux) with one
// line naming the thread, the position and the message.
struct FailureCase {
  const char* name;
  const char* fail_at;
  const char* message;
};

// gtest calls this to print a parameter, so failures show the case name instead of the struct's
// bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class StartupFailureDeathTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(StartupFailureDeathTest, EndsThroughFailFast) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  const FailureCase& c = GetParam();
  auto start = [&c] {
    set_current_thread_name("main");
    RecordingShell shell;
    // fail_at names the shell call that returns an error, and failure_text is that error's text;
    // window creation reports under a different prefix from the other steps.
    shell.fail_at = c.fail_at;
    shell.failure_text = "no display";
    run_application(shell);
  };
  // The position must lie in src/app/shell_app.cpp, so the failure must be reported where start-up
  // handles the shell's error.
  EXPECT_EXIT(start(), ::testing::KilledBySignal(SIGABRT),
              std::string("^thread 'main' failed at src/app/shell_app\\.cpp:[0-9]+:[0-9]+: ") +
                  c.message + "\n$");
}

// The name generator turns each case's name into the test name suffix, e.g.
// StartupFailureDeathTest.EndsThroughFailFast/EventLoop.
INSTANTIATE_TEST_SUITE_P(
    Messages, StartupFailureDeathTest,
    ::testing::Values(
        FailureCase{"EventLoop", "create_event_loop", "Zorvik桌面壳启动失败: no display"},
        FailureCase{"ModuleRegistration", "register_module window",
                    "Zorvik桌面壳启动失败: no display"},
        FailureCase{"ChannelModule", "register_module __ORVANE_CHANNEL__",
                    "Zorvik桌面壳启动失败: no display"},
        FailureCase{"WindowCreation", "create_window main", "Failed to setup app: no display"}),
    [](const auto& info) { return std::string(info.param.name); });

void start_with_unsettable_runtime_folder() {
  set_current_thread_name("main");
  RecordingShell shell;
  StartupSteps steps = StartupSteps::production();
  steps.build_descriptor = [] {
    AppDescriptor d = build_app_descriptor();
    // A fixed runtime with path "rt" and the executable folder "/opt/z" make the value
    // "/opt/z/rt", which the expected message names with the variable.
    d.packaging.webview_install_mode = {WebviewInstallMode::Kind::FixedRuntime, false, "rt"};
    return d;
  };
  steps.executable_folder = [] { return std::optional<std::string>("/opt/z"); };
  // Setting the variable always fails with this text, which the fail-fast line must carry after
  // the variable and value.
  steps.set_environment = [](const std::string&, const std::string&) -> Expected<void> {
    return make_error("Invalid argument (os error 22)");
  };
  run_application(shell, steps);
}

TEST(StartupDeathTest, EnvironmentFailureNamesVariableAndValue) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(start_with_unsettable_runtime_folder(), ::testing::KilledBySignal(SIGABRT),
              "failed to set environment variable `WEBVIEW2_BROWSER_EXECUTABLE_FOLDER` to "
              "`/opt/z/rt`: Invalid argument \\(os error 22\\)\n$");
}

// Memory running out while the descriptor is built ends the process by the same path.
void start_with_descriptor_out_of_memory() {
  // The terminate handler is installed so that a bad_alloc escaping the descriptor thread is
  // reported as that thread's fail-fast line, at named_thread.cpp, rather than by the default
  // terminate.
  install_terminate_handler();
  set_current_thread_name("main");
  RecordingShell shell;
  StartupSteps steps = StartupSteps::production();
  steps.build_descriptor = []() -> AppDescriptor { throw std::bad_alloc(); };
  run_application(shell, steps);
}

TEST(StartupDeathTest, DescriptorOutOfMemory) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(start_with_descriptor_out_of_memory(), ::testing::KilledBySignal(SIGABRT),
              "^thread 'generated orvane context creation' failed at "
              ".*named_thread\\.cpp:[0-9]+:[0-9]+: uncaught exception: std::bad_alloc\n$");
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Sanitizer builds reserve large address ranges, so the address-space limit below would break them
// before the thread is ever refused; the death test is left out of those builds.
#define ZORVIK_SANITIZED 1
#endif
#endif
#if !defined(ZORVIK_SANITIZED) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The system refuses the 8 MiB stack when the address space is nearly full.
void start_with_nearly_full_address_space() {
  set_current_thread_name("main");
  RecordingShell shell;
  // The first field of /proc/self/statm is the program's total size in pages.
  std::ifstream statm("/proc/self/statm");
  unsigned long pages = 0;
  statm >> pages;
  // Taking pages as 4096 bytes, the limit is the current size plus 2 MiB (2ul << 20 = 2097152);
  // for 50000 pages that is 204800000 + 2097152 bytes, too little room to map the 8 MiB stack.
  rlim_t room = pages * 4096ul + (2ul << 20);
  struct rlimit limit = {room, room};
  setrlimit(RLIMIT_AS, &limit);
  run_application(shell);
}

TEST(StartupDeathTest, DescriptorThreadRefused) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(start_with_nearly_full_address_space(), ::testing::KilledBySignal(SIGABRT),
              "^thread 'main' failed at src/app/shell_app\\.cpp:[0-9]+:[0-9]+: unable to create "
              "thread with 8MiB stack: .*\\(os error [0-9]+\\)\n$");
}
#endif

}  // namespace
}  // namespace zorvik
