/*
 * Implements the half of a window shell that is the same on every system by forwarding module
 * calls to the module registry and window calls to the window registry and realise_window. run
 * stores the handler only while run_loop runs, so each report method checks handler_ and drops
 * events that arrive before run or after it returns. System reports become WindowEvent values
 * carrying the window's registered label, and a window the registry does not know produces no
 * event.
 */
#include "platform/backend_shell.h"

#include "window/realisation.h"

namespace zorvik {

Expected<void> BackendShell::register_module(Module module) {
  return modules_.add(std::move(module));
}

std::vector<const Module*> BackendShell::modules() const {
  return modules_.list();
}

const Module* BackendShell::find_module(std::string_view name) const {
  return modules_.find(name);
}

std::int32_t BackendShell::run(ShellEventHandler& handler) {
  handler_ = &handler;
  const std::int32_t status = run_loop();
  handler.on_exit();
  handler_ = nullptr;
  return status;
}

Expected<void> BackendShell::create_window(const WindowSpec& spec, WebViewSetup setup,
                                           const WindowIcon& icon) {
  return realise_window(*this, windows_, spec, std::move(setup), icon);
}

std::size_t BackendShell::window_count() const {
  return windows_.size();
}

void BackendShell::deliver_ready() {
  if (handler_)
    handler_->on_ready();
}

void BackendShell::close_requested(NativeWindow window) {
  emit(window, WindowEvent::Kind::CloseRequested);
}

void BackendShell::destroyed(NativeWindow window) {
  auto removed = windows_.remove(window);
  if (!removed || !handler_)
    return;
  handler_->on_window_event({WindowEvent::Kind::Destroyed, removed->label, {}});
  // After the last window is destroyed, the handler may keep the loop running; the loop quits with
  // status 0 only when on_exit_requested returns false.
  if (removed->last && !handler_->on_exit_requested(std::nullopt))
    quit_loop(0);
}

void BackendShell::page_loaded(NativeWindow window) {
  emit(window, WindowEvent::Kind::PageLoaded);
}

void BackendShell::file_drop(NativeWindow window, const FileDropEvent& drop) {
  emit(window, WindowEvent::Kind::FileDrop, drop);
}

void BackendShell::emit(NativeWindow window, WindowEvent::Kind kind, const FileDropEvent& drop) {
  if (!handler_)
    return;
  if (auto label = windows_.label_of(window))
    handler_->on_window_event({kind, *label, drop});
}

}  // namespace zorvik
