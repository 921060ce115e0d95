#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/module_registry.h"
#include "platform/window_shell.h"

namespace zorvik::testing {

// A window shell that records what the program asks of it and can be told to fail at any step.
// Its loop delivers the ready event, then closes every window it created, as a user would.
class RecordingShell final : public WindowShell {
 public:
  struct CreatedWindow {
    WindowSpec spec;
    WebViewSetup setup;
    WindowIcon icon;
  };

  std::vector<std::string> calls;   // "create_event_loop", "register_module path", ...
  std::vector<std::string> events;  // what the loop delivered, in order
  std::vector<CreatedWindow> created;
  std::string fail_at;  // a call as recorded in `calls`
  std::string failure_text = "injected failure";
  bool prevented_exit = false;
  bool run_loop = true;          // false: run() returns at once, delivering nothing
  std::function<void()> on_run;  // called as the loop starts, before the ready event

  Expected<void> create_event_loop() override { return record("create_event_loop"); }

  Expected<void> register_module(Module module) override {
    if (auto r = record("register_module " + module.name); !r)
      return r;
    return registry_.add(std::move(module));
  }
  std::vector<const Module*> modules() const override { return registry_.list(); }
  const Module* find_module(std::string_view name) const override { return registry_.find(name); }

  std::int32_t run(ShellEventHandler& handler) override {
    calls.push_back("run");
    if (on_run)
      on_run();
    if (!run_loop)
      return 0;
    events.push_back("ready");
    handler.on_ready();
    while (open_ > 0) {
      --open_;
      const std::string label = created[open_].spec.label;
      events.push_back("destroyed " + label);
      handler.on_window_event({WindowEvent::Kind::Destroyed, label, {}});
    }
    events.push_back("exit_requested");
    prevented_exit = handler.on_exit_requested(std::nullopt);
    if (prevented_exit)
      return -1;
    events.push_back("exit");
    handler.on_exit();
    return 0;
  }

  Expected<void> create_window(const WindowSpec& spec, WebViewSetup setup,
                               const WindowIcon& icon) override {
    if (auto r = record("create_window " + spec.label); !r)
      return r;
    created.push_back({spec, std::move(setup), icon});
    ++open_;
    return {};
  }

  std::size_t window_count() const override { return open_; }

  // The facts of the engine the recording stands for.
  WebEngineFacts facts{SchemeAddressing::OwnScheme, ProxyForm::ProfileSetting, {}, true, "linux"};
  const WebEngineFacts& engine_facts() const override { return facts; }
  std::string engine_description() const override { return "the recording shell's engine"; }

 private:
  Expected<void> record(std::string call) {
    calls.push_back(call);
    if (call == fail_at)
      return make_error(failure_text);
    return {};
  }

  ModuleRegistry registry_;
  std::size_t open_ = 0;
};

}  // namespace zorvik::testing
