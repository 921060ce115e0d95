// Lets an exception escape program code in the way named by its argument, so that the test can
// check under wine that each ends through fail-fast (status 0xC0000409) with its one line.
#include <windows.h>

#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/system/exception_guard.h"
#include "common/system/named_thread.h"
#include "common/system/worker_pool.h"
#include "platform/win32/webview2/com_object.h"
#include "platform/win32/webview2/webview2_abi.h"

namespace {

using namespace zorvik;

[[noreturn]] void throw_runtime_error() {
  throw std::runtime_error("boom");
}

void throw_through_noexcept() noexcept {
  throw_runtime_error();
}

using ScriptExecuted =
    webview2::Handler<webview2::ICoreWebView2ExecuteScriptCompletedHandler,
                      webview2::IID_ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>;

}  // namespace

int main(int argc, char** argv) {
  install_terminate_handler();
  set_current_thread_name("main");
  const std::string how = argc > 1 ? argv[1] : "";
  if (how == "main") {
    run_guarded([] { throw_runtime_error(); });
  } else if (how == "descriptor-thread") {
    (void)run_on_named_thread("generated orvane context creation", 8 << 20,
                              [] { throw std::bad_alloc(); });
  } else if (how == "worker") {
    WorkerPool pool(1, "async runtime worker");
    pool.submit([] { throw_runtime_error(); });
    pool.shutdown(WorkerPool::QueuedTasks::Run);
  } else if (how == "runtime-callback") {
    auto handler = ScriptExecuted::make([](HRESULT, LPCWSTR) -> HRESULT { throw_runtime_error(); });
    handler->Invoke(S_OK, L"");
  } else if (how == "noexcept") {
    throw_through_noexcept();
  } else if (how == "unguarded-thread") {
    std::thread([] { throw_runtime_error(); }).join();
  }
  return 0;
}
