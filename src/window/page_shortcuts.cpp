/*
 * Maps a key chord, or a side mouse button, to a page action through a fixed table. page_shortcut
 * first reduces the held modifiers to none or exactly one, then returns the first row whose key
 * and modifier match. Find-bar-only rows count only when the find bar has focus.
 */
#include "window/page_shortcuts.h"

namespace zorvik {
namespace {

enum class Modifier { None, Ctrl, Shift, Alt };

struct Row {
  ShortcutKey key;
  Modifier modifier;
  PageAction action;
  bool find_bar_only;
};

// The runtime's set (WebView2's browser accelerators) and no more.
constexpr Row kShortcuts[] = {
    {ShortcutKey::F, Modifier::Ctrl, PageAction::Find, false},
    {ShortcutKey::F3, Modifier::None, PageAction::FindNext, false},
    {ShortcutKey::F3, Modifier::Shift, PageAction::FindPrevious, false},
    {ShortcutKey::Enter, Modifier::None, PageAction::FindNext, true},
    {ShortcutKey::Enter, Modifier::Shift, PageAction::FindPrevious, true},
    {ShortcutKey::Escape, Modifier::None, PageAction::CloseFind, false},
    {ShortcutKey::P, Modifier::Ctrl, PageAction::Print, false},
    {ShortcutKey::F5, Modifier::None, PageAction::Reload, false},
    {ShortcutKey::R, Modifier::Ctrl, PageAction::Reload, false},
    {ShortcutKey::Left, Modifier::Alt, PageAction::Back, false},
    {ShortcutKey::Right, Modifier::Alt, PageAction::Forward, false},
};

// Ctrl+Shift counts as two and gives nothing, and `other` gives nothing even when held alone, so
// Meta+F matches no row. Shift+F3 gives Shift and matches FindPrevious.
std::optional<Modifier> single_modifier(const ShortcutModifiers& m) {
  const int held = int{m.ctrl} + int{m.shift} + int{m.alt} + int{m.other};
  if (held == 0)
    return Modifier::None;
  if (held > 1 || m.other)
    return std::nullopt;
  return m.ctrl ? Modifier::Ctrl : m.shift ? Modifier::Shift : Modifier::Alt;
}

}  // namespace

std::optional<PageAction> page_shortcut(KeyChord chord, ShortcutFocus focus) {
  const std::optional<Modifier> modifier = single_modifier(chord.modifiers);
  if (!modifier)
    return std::nullopt;
  // Enter rows are skipped outside the find bar, so Enter typed in the page matches nothing.
  for (const Row& row : kShortcuts) {
    if (row.key == chord.key && row.modifier == *modifier &&
        (!row.find_bar_only || focus == ShortcutFocus::FindBar))
      return row.action;
  }
  return std::nullopt;
}

PageAction page_shortcut(PointerButton button) {
  // Any button that is not Back means Forward.
  return button == PointerButton::Back ? PageAction::Back : PageAction::Forward;
}

}  // namespace zorvik
