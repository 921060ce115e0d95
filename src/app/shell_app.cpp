#include "app/shell_app.h"

#include "app/builtin_modules.h"
#include "bridge/bridge.h"
#include "bridge/channel_module.h"
#include "bridge/invoke_key.h"
#include "bridge/page_scripts.h"
#include "common/log/log.h"
#include "common/log/log_location.h"
#include "common/system/fail_fast.h"
#include "common/system/file_path.h"
#include "common/system/named_thread.h"
#include "common/system/os_version.h"
#include "common/system/process_environment.h"
#include "common/system/worker_pool.h"
#include "content/local_content_handler.h"
#include "content/local_origin.h"

namespace zorvik {
namespace {

constexpr const char* kDescriptorThreadName = "generated orvane context creation";
constexpr std::size_t kDescriptorThreadStack = 8 * 1024 * 1024;
constexpr std::string_view kStartupFailed = "Zorvik桌面壳启动失败: ";
constexpr std::string_view kSetupFailed = "Failed to setup app: ";
constexpr const char* kRuntimeFolderVariable = "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";

// The running application: owned by the event loop's caller until the process ends.
class ShellApp final : public ShellEventHandler {
 public:
  ShellApp(WindowShell& shell, AppDescriptor descriptor, std::string invoke_key,
           PageScripts scripts)
      : shell_(shell),
        descriptor_(std::move(descriptor)),
        invoke_key_(std::move(invoke_key)),
        scripts_(std::move(scripts)) {
    // Scripts were prepared before the descriptor existed, with the compiled-in defaults.
    if (descriptor_.app.security.freeze_prototype)
      scripts_ = PageScripts::prepare(invoke_key_, script_options(shell_, false, true));
  }

  static PageScriptOptions script_options(const WindowShell& shell, bool use_https_scheme,
                                          bool freeze_prototype = false) {
    return PageScriptOptions{std::string(shell.engine_facts().os_name), use_https_scheme,
                             freeze_prototype};
  }

  const AppDescriptor& descriptor() const { return descriptor_; }

  // Step 7: what the modules share, one object per kind.
  void register_shared_state() {
    worker_pool_ =
        std::make_unique<WorkerPool>(WorkerPool::default_thread_count(), "async runtime worker");
    channel_store_ = std::make_shared<ChannelDataStore>();
    BridgeOptions options;
    options.local_origins = local_origins();
    bridge_ = std::make_unique<Bridge>(
        invoke_key_, descriptor_.access_policy,
        [&shell = shell_](std::string_view name) -> const CommandHandler* {
          const Module* module = shell.find_module(name);
          return module ? &module->handler : nullptr;
        },
        channel_store_, std::move(options));
  }

  Module channel_module() const {
    return Module{std::string(kChannelModuleName), {}, make_channel_handler(channel_store_), {}};
  }

  void on_ready() override {
    for (const WindowSpec& spec : descriptor_.app.windows) {
      if (!spec.create)
        continue;
      if (auto created = realise(spec); !created)
        fail_fast(std::string(kSetupFailed) + created.error().message);
    }
    // No start-up hook is installed.
  }

  // The shell keeps the open windows; the application hears their events and acts on none.
  void on_window_event(const WindowEvent&) override {}

  // Nothing prevents the exit.
  bool on_exit_requested(std::optional<std::int32_t>) override { return false; }

  // The pages' resources go with the shell's windows and web views.
  void on_exit() override {}

 private:
  // The frontend is a folder, so the application's base address is the local origin: by default
  // the WebView2 form, http://orvane.localhost with its https twin; where the scheme is served as
  // itself, only orvane://localhost.
  LocalOrigins local_origins() const {
    LocalOrigins origins;
    if (shell_.engine_facts().scheme_addressing == SchemeAddressing::OwnScheme)
      origins = {std::string(local_scheme_name), "localhost", {}, false};
    return origins;
  }

  std::string start_address(const WindowSpec& spec) const {
    if (spec.url.kind == WebAddress::Kind::LocalPage)
      return scheme_root(local_scheme_name, spec.use_https_scheme,
                         shell_.engine_facts().scheme_addressing) +
             spec.url.path;
    return spec.url.url->href();
  }

  // The scripts name the scheme the web view reaches the bridge under.
  const PageScripts& scripts_for(bool use_https_scheme) {
    if (!use_https_scheme)
      return scripts_;
    if (!https_scripts_)
      https_scripts_ = PageScripts::prepare(
          invoke_key_, script_options(shell_, true, descriptor_.app.security.freeze_prototype));
    return *https_scripts_;
  }

  Expected<void> realise(const WindowSpec& spec) {
    WebViewSetup setup;
    setup.label = spec.label;
    setup.identifier = descriptor_.identifier;
    setup.start_url = start_address(spec);
    setup.schemes.push_back(register_local_scheme(*descriptor_.assets, setup.start_url,
                                                  spec.use_https_scheme, *worker_pool_));
    setup.schemes.push_back(
        {"ipc", bridge_->ipc_scheme_handler(spec.label, spec.label, setup.presence)});
    setup.message_handler = bridge_->message_handler(spec.label, spec.label);
    std::vector<std::string> module_scripts;
    for (const Module* module : shell_.modules())
      module_scripts.push_back(module->page_script);
    setup.init_scripts =
        scripts_for(spec.use_https_scheme).for_webview(spec.label, spec.label, module_scripts);
    return shell_.create_window(spec, std::move(setup), descriptor_.default_window_icon);
  }

  WindowShell& shell_;
  AppDescriptor descriptor_;
  std::string invoke_key_;
  PageScripts scripts_;
  std::optional<PageScripts> https_scripts_;
  std::unique_ptr<WorkerPool> worker_pool_;  // answers local requests
  std::shared_ptr<ChannelDataStore> channel_store_;
  std::unique_ptr<Bridge> bridge_;
};

}  // namespace

std::optional<EnvironmentAssignment> runtime_folder_assignment(
    const WebviewInstallMode& mode, const std::optional<std::string>& executable_folder) {
  if (mode.kind != WebviewInstallMode::Kind::FixedRuntime || !executable_folder)
    return std::nullopt;
  return EnvironmentAssignment{kRuntimeFolderVariable,
                               join_path(*executable_folder, mode.fixed_runtime_path)};
}

StartupSteps StartupSteps::production() {
  StartupSteps steps;
  steps.make_invoke_key = generate_invoke_key;
  steps.build_descriptor = build_app_descriptor;
  steps.set_environment = set_environment_variable;
  steps.executable_folder = [] { return zorvik::executable_folder(); };
  steps.note_in_log = [](std::string_view line) { program_log().note(line); };
  return steps;
}

void start_program_log() {
  auto path = program_log_path(kAppIdentifier);
  if (!path) {
    program_log().say("no log file: the system names no folder for it");
    return;
  }
  register_program_log(std::make_unique<Log>(std::move(*path)));
}

std::string startup_line(std::string_view product, std::string_view version, std::string_view os,
                         std::string_view engine) {
  std::string line =
      std::string(product) + " " + std::string(version) + " started on " + std::string(os);
  if (!engine.empty())
    line += "; " + std::string(engine);
  return line;
}

int run_application(WindowShell& shell, StartupSteps steps) {
  // 1. The per-run key and the page scripts, before the descriptor exists.
  std::string invoke_key = steps.make_invoke_key();
  PageScripts scripts = PageScripts::prepare(invoke_key, ShellApp::script_options(shell, false));

  // 2. The descriptor on a thread of its own; this thread waits for it.
  std::optional<AppDescriptor> built;
  auto started = run_on_named_thread(kDescriptorThreadName, kDescriptorThreadStack,
                                     [&] { built.emplace(steps.build_descriptor()); });
  if (!started)
    fail_fast("unable to create thread with 8MiB stack: " + started.error().message);

  // 3. Assemble the application.
  ShellApp app(shell, std::move(*built), std::move(invoke_key), std::move(scripts));

  // 4. Only a fixed runtime beside the executable changes the environment.
  const auto& install_mode = app.descriptor().packaging.webview_install_mode;
  if (install_mode.kind == WebviewInstallMode::Kind::FixedRuntime) {
    if (auto assignment = runtime_folder_assignment(install_mode, steps.executable_folder())) {
      if (auto set = steps.set_environment(assignment->name, assignment->value); !set)
        fail_fast("failed to set environment variable `" + assignment->name + "` to `" +
                  assignment->value + "`: " + set.error().message);
    }
  }

  // 5. The event loop, which also probes for the web-view runtime. What runs where goes to the
  // log first: a start that fails here is the one whose log matters most.
  auto created = shell.create_event_loop();
  steps.note_in_log(startup_line(
      app.descriptor().product_name.value_or(app.descriptor().identifier),
      app.descriptor().version.value_or("(no version)"), os_version(), shell.engine_description()));
  if (!created)
    fail_fast(std::string(kStartupFailed) + created.error().message);

  // 6. The built-in modules, in their fixed order.
  for (Module& module : builtin_modules(shell.engine_facts().os_name))
    if (auto registered = shell.register_module(std::move(module)); !registered)
      fail_fast(std::string(kStartupFailed) + registered.error().message);

  // 7. Shared state.
  app.register_shared_state();

  // 8. The bridge's data channel.
  if (auto registered = shell.register_module(app.channel_module()); !registered)
    fail_fast(std::string(kStartupFailed) + registered.error().message);

  // 9. The application contributes no module of its own.

  // 10. The loop; control comes back only when it has ended.
  return shell.run(app);
}

int run_application(std::unique_ptr<WindowShell> shell) {
  return run_application(*shell);
}

}  // namespace zorvik
