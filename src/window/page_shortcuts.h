#pragma once

#include <optional>

namespace zorvik {

// The browser keys and mouse buttons a desktop app keeps: find in page, print, reload, back and
// forward. WebView2 has these of its own; a backend whose engine lacks them reads its input as a
// chord, asks here what it means and carries the action out, once the page has had the key and
// left it alone (a key the page handles is the page's). Zoom and developer-tools keys are not
// here: they stay off.
//
//   page_shortcut({ShortcutKey::F5, {}}, ShortcutFocus::Page)                // PageAction::Reload
//   page_shortcut({ShortcutKey::Enter, {}}, ShortcutFocus::FindBar)          // FindNext
//   page_shortcut(PointerButton::Back)                                       // PageAction::Back

enum class PageAction { Find, FindNext, FindPrevious, CloseFind, Print, Reload, Back, Forward };

// The keys the table names; the backend maps every other key to Other. Letters are case-free.
enum class ShortcutKey { Other, F, P, R, F3, F5, Left, Right, Escape, Enter };

// Any modifier beyond these three (the logo key, Hyper, Meta) is `other`; lock keys are none.
struct ShortcutModifiers {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool other = false;
};

struct KeyChord {
  ShortcutKey key = ShortcutKey::Other;
  ShortcutModifiers modifiers;
};

// Where the key was typed: the page, or the find bar's text field, where Enter steps through the
// matches and the page's keys still work.
enum class ShortcutFocus { Page, FindBar };

// What the chord means, or nothing: modifiers must match exactly (Ctrl+Shift+F finds nothing).
// CloseFind comes back whenever Escape does; only an open find bar takes it.
std::optional<PageAction> page_shortcut(KeyChord chord, ShortcutFocus focus);

// The mouse's side buttons (X11 buttons 8 and 9, Windows' XBUTTON1 and XBUTTON2).
enum class PointerButton { Back, Forward };

PageAction page_shortcut(PointerButton button);

}  // namespace zorvik
