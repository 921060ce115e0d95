#include "window/page_shortcuts.h"

#include <gtest/gtest.h>

namespace zorvik {
namespace {

using K = ShortcutKey;
using A = PageAction;
constexpr ShortcutModifiers kNone{};
constexpr ShortcutModifiers kCtrl{.ctrl = true};
constexpr ShortcutModifiers kShift{.shift = true};
constexpr ShortcutModifiers kAlt{.alt = true};
constexpr ShortcutModifiers kCtrlShift{.ctrl = true, .shift = true};
constexpr ShortcutModifiers kCtrlAlt{.ctrl = true, .alt = true};
constexpr ShortcutModifiers kLogo{.other = true};
constexpr ShortcutModifiers kCtrlLogo{.ctrl = true, .other = true};

TEST(PageShortcuts, TheRuntimesSetAndNoMore) {
  struct Row {
    const char* name;
    KeyChord chord;
    ShortcutFocus focus;
    std::optional<PageAction> expected;
  };
  const auto page = ShortcutFocus::Page;
  const auto bar = ShortcutFocus::FindBar;
  const Row rows[] = {
      {"Ctrl+F", {K::F, kCtrl}, page, A::Find},
      {"Ctrl+F in the find bar", {K::F, kCtrl}, bar, A::Find},
      {"F3", {K::F3, kNone}, page, A::FindNext},
      {"Shift+F3", {K::F3, kShift}, page, A::FindPrevious},
      {"Escape", {K::Escape, kNone}, page, A::CloseFind},
      {"Ctrl+P", {K::P, kCtrl}, page, A::Print},
      {"F5", {K::F5, kNone}, page, A::Reload},
      {"Ctrl+R", {K::R, kCtrl}, page, A::Reload},
      {"F5 in the find bar", {K::F5, kNone}, bar, A::Reload},
      {"Alt+Left", {K::Left, kAlt}, page, A::Back},
      {"Alt+Right", {K::Right, kAlt}, page, A::Forward},
      {"Enter in the find bar", {K::Enter, kNone}, bar, A::FindNext},
      {"Shift+Enter in the find bar", {K::Enter, kShift}, bar, A::FindPrevious},
      // The page keeps these.
      {"Enter in the page", {K::Enter, kNone}, page, std::nullopt},
      {"Shift+Enter in the page", {K::Enter, kShift}, page, std::nullopt},
      {"a plain letter", {K::F, kNone}, page, std::nullopt},
      {"Left alone", {K::Left, kNone}, page, std::nullopt},
      {"Ctrl+Left (a word back in a field)", {K::Left, kCtrl}, page, std::nullopt},
      {"Shift+Escape", {K::Escape, kShift}, page, std::nullopt},
      {"another key", {K::Other, kCtrl}, page, std::nullopt},
      // Exact modifiers: these are other shortcuts, none of the runtime's.
      {"Ctrl+Shift+F", {K::F, kCtrlShift}, page, std::nullopt},
      {"Ctrl+Shift+R", {K::R, kCtrlShift}, page, std::nullopt},
      {"Ctrl+Shift+P", {K::P, kCtrlShift}, page, std::nullopt},
      {"Ctrl+F5", {K::F5, kCtrl}, page, std::nullopt},
      {"Ctrl+Alt+Left", {K::Left, kCtrlAlt}, page, std::nullopt},
      {"Alt+Shift+Left", {K::Left, {.shift = true, .alt = true}}, page, std::nullopt},
      {"Ctrl+F3", {K::F3, kCtrl}, page, std::nullopt},
      {"Alt+F", {K::F, kAlt}, page, std::nullopt},
      {"logo+F5", {K::F5, kLogo}, page, std::nullopt},
      {"Ctrl+logo+F", {K::F, kCtrlLogo}, page, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(page_shortcut(row.chord, row.focus), row.expected);
  }
}

}  // namespace
}  // namespace zorvik
