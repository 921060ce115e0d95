#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window/window_backend.h"

// The open windows by label. A window is listed from the moment its backend made it, so that a
// window the user closes while its web view is being made counts as closed like any other; a
// realisation that fails forgets its window before tearing it down, so that its end is no event.
//
//   registry.add("main", window);
//   if (auto closed = registry.remove(window); closed && closed->last) ...  // exit-requested
//
// UI thread only.

namespace zorvik {

class WindowRegistry {
 public:
  struct Removed {
    std::string label;
    bool last = false;  // no window is left
  };

  bool contains(std::string_view label) const;
  std::optional<NativeWindow> find(std::string_view label) const;
  void add(std::string label, NativeWindow window);
  // Drops a window without a trace: its realisation failed.
  void forget(NativeWindow window);
  // A window that the system destroyed; empty when it was not listed (or forgotten).
  std::optional<Removed> remove(NativeWindow window);
  std::optional<std::string> label_of(NativeWindow window) const;
  std::size_t size() const { return windows_.size(); }

 private:
  struct Entry {
    std::string label;
    NativeWindow window;
  };
  std::vector<Entry> windows_;  // in the order they were made
};

}  // namespace zorvik
