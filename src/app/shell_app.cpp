#include "app/shell_app.h"

#include "common/fail_fast.h"
#include "common/named_thread.h"
#include "window/default_window_icon.h"

namespace zorvik {
namespace {

// The main window as start-up realises it until the descriptor carries it.
WindowSpec startup_main_window() {
  WindowSpec spec;
  spec.title = "Zorvik";
  spec.center = true;
  spec.width = 1280;
  spec.height = 860;
  spec.min_width = 900;
  spec.min_height = 600;
  return spec;
}

class StartupHandler final : public ShellEventHandler {
 public:
  explicit StartupHandler(WindowShell& shell) : shell_(shell) {}

  void on_ready() override {
    WebViewSetup setup;
    setup.label = "main";
    setup.start_url = "https://" ZORVIK_MAKER_HOST "/vantor/";
    setup.identifier = "site.quorin.desktop";
    if (auto created =
            shell_.create_window(startup_main_window(), std::move(setup), default_window_icon());
        !created)
      fail_fast("Failed to setup app: " + created.error().message);
  }
  void on_window_event(const WindowEvent&) override {}
  bool on_exit_requested(std::optional<std::int32_t>) override { return false; }
  void on_exit() override {}

 private:
  WindowShell& shell_;
};

}  // namespace

int run_application(std::unique_ptr<WindowShell> shell) {
  constexpr std::size_t kDescriptorStack = 8 * 1024 * 1024;
  if (auto built =
          run_on_named_thread("generated orvane context creation", kDescriptorStack, [] {});
      !built)
    fail_fast("unable to create thread with 8MiB stack: " + built.error().message);
  if (auto created = shell->create_event_loop(); !created)
    fail_fast("Zorvik桌面壳启动失败: " + created.error().message);
  StartupHandler handler(*shell);
  return shell->run(handler);
}

}  // namespace zorvik
