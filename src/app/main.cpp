#include "app/shell_app.h"
#include "common/system/exception_guard.h"
#include "common/system/fail_fast.h"
#include "platform/platform_shell.h"

// Command-line arguments are ignored: everything is compiled in.
int main() {
  zorvik::install_terminate_handler();
  zorvik::set_current_thread_name("main");
  zorvik::start_program_log();
  return zorvik::run_guarded(
      [] { return zorvik::run_application(zorvik::create_platform_shell()); });
}
