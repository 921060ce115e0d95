/*
 * A WindowShell for builds without a window backend: creating the event loop or a window fails
 * with an error, modules are accepted and dropped, and each query answers empty or zero.
 */
#include "platform/platform_shell.h"

namespace zorvik {
namespace {

// Stands in where no window backend is built: start-up stops at the event loop.
class NullShell final : public WindowShell {
 public:
  Expected<void> create_event_loop() override {
    return make_error("no window backend is built into this executable");
  }
  // Registration succeeds without storing anything, so modules and find_module never see the
  // module.
  Expected<void> register_module(Module) override { return {}; }
  std::vector<const Module*> modules() const override { return {}; }
  const Module* find_module(std::string_view) const override { return nullptr; }
  // Exits with 0 without calling the handler.
  std::int32_t run(ShellEventHandler&) override { return 0; }
  Expected<void> create_window(const WindowSpec&, WebViewSetup, const WindowIcon&) override {
    return make_error("no window backend is built into this executable");
  }
  std::size_t window_count() const override { return 0; }
  const WebEngineFacts& engine_facts() const override {
    // A function-local static, so the returned reference stays valid for the whole program.
    static const WebEngineFacts none;
    return none;
  }
  std::string engine_description() const override { return "no web engine"; }
};

}  // namespace

std::unique_ptr<WindowShell> create_platform_shell() {
  return std::make_unique<NullShell>();
}

}  // namespace zorvik
