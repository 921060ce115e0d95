/*
 * Keeps label and window pairs in a vector in creation order and answers every lookup by a linear
 * scan. add accepts a repeated label, and find then returns the earliest entry with that label.
 */
#include "window/window_registry.h"

#include <algorithm>

namespace zorvik {

bool WindowRegistry::contains(std::string_view label) const {
  return find(label).has_value();
}

std::optional<NativeWindow> WindowRegistry::find(std::string_view label) const {
  for (const Entry& entry : windows_)
    if (entry.label == label)
      return entry.window;
  return std::nullopt;
}

void WindowRegistry::add(std::string label, NativeWindow window) {
  windows_.push_back({std::move(label), window});
}

// Removes every entry holding this window, whereas remove drops only the first match.
void WindowRegistry::forget(NativeWindow window) {
  std::erase_if(windows_, [&](const Entry& entry) { return entry.window == window; });
}

std::optional<WindowRegistry::Removed> WindowRegistry::remove(NativeWindow window) {
  auto found = std::ranges::find(windows_, window, &Entry::window);
  if (found == windows_.end())
    return std::nullopt;
  Removed removed{std::move(found->label), false};
  windows_.erase(found);
  // This is computed after the erase, so removing the only listed window reports last as true.
  removed.last = windows_.empty();
  return removed;
}

std::optional<std::string> WindowRegistry::label_of(NativeWindow window) const {
  auto found = std::ranges::find(windows_, window, &Entry::window);
  if (found == windows_.end())
    return std::nullopt;
  return found->label;
}

}  // namespace zorvik
