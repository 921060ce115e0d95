#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/module_registry.h"
#include "platform/window_shell.h"
#include "window/window_backend.h"
#include "window/window_registry.h"

// The half of a window shell that is the same for every window system: the module list, the
// open windows, the realisation of records (window/realisation.h) and the rules of the loop's
// events. A backend derives from it, carries out the primitives of WindowBackend and runs its
// system's loop, and reports what its system tells it through the protected calls below; it
// decides none of it.
//
//   class GtkShell final : public BackendShell {
//     std::int32_t run_loop() override { deliver_ready_soon(); gtk_main(); return status_; }
//     ...
//   };

namespace zorvik {

class BackendShell : public WindowShell, protected WindowBackend {
 public:
  Expected<void> register_module(Module module) final;
  std::vector<const Module*> modules() const final;
  const Module* find_module(std::string_view name) const final;
  std::int32_t run(ShellEventHandler& handler) final;
  Expected<void> create_window(const WindowSpec& spec, WebViewSetup setup,
                               const WindowIcon& icon) final;
  std::size_t window_count() const final;

 protected:
  // Runs the system's loop until quit_loop; returns its exit status. The backend calls
  // deliver_ready() once the loop runs.
  virtual std::int32_t run_loop() = 0;
  virtual void quit_loop(std::int32_t status) = 0;

  // What the system reports, on the UI thread.
  void deliver_ready();
  void close_requested(NativeWindow window);
  // The window is gone: Destroyed, and exit-requested once no window is left.
  void destroyed(NativeWindow window);
  void page_loaded(NativeWindow window);
  void file_drop(NativeWindow window, const FileDropEvent& drop);

  const WindowRegistry& windows() const { return windows_; }

 private:
  void emit(NativeWindow window, WindowEvent::Kind kind, const FileDropEvent& drop = {});

  ModuleRegistry modules_;
  WindowRegistry windows_;
  ShellEventHandler* handler_ = nullptr;
};

}  // namespace zorvik
