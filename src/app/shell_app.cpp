#include "app/shell_app.h"

#include "common/fail_fast.h"

namespace zorvik {

int run_application(std::unique_ptr<WindowShell> shell) {
  if (auto created = shell->create_event_loop(); !created)
    fail_fast("Zorvik桌面壳启动失败: " + created.error().message);
  return 0;
}

}  // namespace zorvik
