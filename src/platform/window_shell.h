#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bridge/call.h"
#include "common/system/expected.h"
#include "window/web_engine.h"
#include "window/webview_setup.h"
#include "window/window_icon.h"
#include "window/window_spec.h"

namespace zorvik {

// A built-in command module.
struct Module {
  std::string name;
  std::function<Expected<void>()> initialise;  // run once, at registration
  CommandHandler handler;                      // may be empty: the module handles nothing
  std::string page_script;                     // what the module adds to every page; may be empty
};

struct FileDropEvent {
  enum class Kind { Enter, Over, Drop, Leave };
  Kind kind = Kind::Enter;
  std::vector<std::string> paths;  // Enter and Drop
  double x = 0, y = 0;             // client coordinates of the web view
};

struct WindowEvent {
  enum class Kind { CloseRequested, Destroyed, FileDrop, PageLoaded };
  Kind kind = Kind::CloseRequested;
  std::string label;
  FileDropEvent drop;  // FileDrop
};

// What the application hears from the loop, in this order: ready once, then window and page
// events, then exit-requested, then exit once.
class ShellEventHandler {
 public:
  virtual ~ShellEventHandler() = default;
  virtual void on_ready() = 0;
  virtual void on_window_event(const WindowEvent& event) = 0;
  // `code` is absent when the last window has gone. Returning true prevents the exit.
  virtual bool on_exit_requested(std::optional<std::int32_t> code) = 0;
  virtual void on_exit() = 0;
};

// What the program relies on of a window system with an embedded web view. Every call happens
// on the main thread. No exception crosses this interface.
class WindowShell {
 public:
  virtual ~WindowShell() = default;

  // Creates the loop and its hidden message target, declares scaling awareness and probes for
  // the web-view runtime.
  virtual Expected<void> create_event_loop() = 0;

  // Adds a module in registration order and runs its initialisation at once.
  virtual Expected<void> register_module(Module module) = 0;
  virtual std::vector<const Module*> modules() const = 0;
  virtual const Module* find_module(std::string_view name) const = 0;

  // Takes over the thread until the loop ends; returns the exit status.
  virtual std::int32_t run(ShellEventHandler& handler) = 0;

  // Creates a top-level window and its web view and registers it under the record's label
  // (window/realisation.h).
  virtual Expected<void> create_window(const WindowSpec& spec, WebViewSetup setup,
                                       const WindowIcon& icon) = 0;

  // Windows still open; the loop raises exit-requested when this reaches zero.
  virtual std::size_t window_count() const = 0;

  // What the shell's web engine is; known before the loop exists.
  virtual const WebEngineFacts& engine_facts() const = 0;

  // The engine this run uses, for the log's start-up line: its name, version and, where the
  // runtime is found at run time, its folder ("WebView2 runtime 143.0.3650.58 in C:\…"). What
  // the loop's creation found; empty before it.
  virtual std::string engine_description() const = 0;
};

}  // namespace zorvik
