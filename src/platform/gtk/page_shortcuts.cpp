#include "platform/gtk/page_shortcuts.h"

#include <optional>
#include <string>

#include "platform/gtk/gtk_entries.h"
#include "window/page_shortcuts.h"

namespace zorvik::gtk {
namespace {

constexpr const char* kFindBarKey = "zorvik-find-bar";
// Counting stops here; beyond it WebKit reports G_MAXUINT.
constexpr guint kMostMatchesCounted = 1000;
constexpr auto kFindOptions = static_cast<WebKitFindOptions>(WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE |
                                                             WEBKIT_FIND_OPTIONS_WRAP_AROUND);
// WebKit keeps the arrow keys for scrolling even where nothing scrolls and the page did nothing
// with them, so Alt+Left and Alt+Right never come back to the widget. A script in a world of its
// own (the page can neither see nor call it) tells whether the page prevented them.
constexpr const char* kArrowKeyWorld = "zorvik-page-keys";
constexpr const char* kArrowKeyChannel = "arrowKey";  // the handler the script posts to
constexpr const char* kArrowKeyScript =
    "addEventListener('keydown', (event) => {"
    " if (!event.altKey || (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight')) return;"
    " setTimeout(() => { if (!event.defaultPrevented)"  // once every listener has run
    " webkit.messageHandlers.arrowKey.postMessage([event.key, event.ctrlKey, event.shiftKey,"
    " event.altKey, event.metaKey]); }); }, true);";
constexpr const char* kFindBarStyle =
    "box { background-color: @theme_bg_color; border: 1px solid alpha(currentColor, 0.25);"
    " border-top-width: 0; border-radius: 0 0 6px 6px; padding: 6px; }";

// The find bar of one web view, owned by the view. Its widgets belong to the overlay; the
// pointers are cleared when they go, which may be before or after the view.
struct FindBar {
  WebKitWebView* view = nullptr;
  GtkWidget* bar = nullptr;
  GtkEntry* entry = nullptr;
  GtkLabel* count = nullptr;
  bool searched = false;  // WebKit forbids stepping through matches before a search

  WebKitFindController* finder() const { return webkit_web_view_get_find_controller(view); }
  bool open() const { return bar && gtk_widget_get_visible(bar); }
};

FindBar* find_bar_of(WebKitWebView* view) {
  return static_cast<FindBar*>(g_object_get_data(G_OBJECT(view), kFindBarKey));
}

ShortcutKey key_of(guint keyval) {
  switch (gdk_keyval_to_lower(keyval)) {
    case GDK_KEY_f:
      return ShortcutKey::F;
    case GDK_KEY_p:
      return ShortcutKey::P;
    case GDK_KEY_r:
      return ShortcutKey::R;
    case GDK_KEY_F3:
      return ShortcutKey::F3;
    case GDK_KEY_F5:
      return ShortcutKey::F5;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return ShortcutKey::Left;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return ShortcutKey::Right;
    case GDK_KEY_Escape:
      return ShortcutKey::Escape;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      return ShortcutKey::Enter;
    default:
      return ShortcutKey::Other;
  }
}

// The letter a key types in the first group of the keymap that has a Latin letter on it: on a
// Cyrillic or Greek layout, Ctrl+F is the key that types "f" on the Latin one beside it, as it is
// in WebView2. Other on a key that types no Latin letter in any group.
ShortcutKey latin_letter_of(GdkKeymap* keymap, guint16 keycode) {
  GdkKeymapKey* keys = nullptr;
  guint* keyvals = nullptr;
  gint count = 0;
  if (!gdk_keymap_get_entries_for_keycode(keymap, keycode, &keys, &keyvals, &count))
    return ShortcutKey::Other;
  std::optional<guint> latin;
  for (gint i = 0; i < count; ++i)
    if (keys[i].level == 0 && keyvals[i] >= GDK_KEY_a && keyvals[i] <= GDK_KEY_z &&
        (!latin || keys[i].group < keys[*latin].group))
      latin = static_cast<guint>(i);
  const ShortcutKey key = latin ? key_of(keyvals[*latin]) : ShortcutKey::Other;
  g_free(keys);
  g_free(keyvals);
  return key;
}

// The chord's key: the key's own, unless it types a letter outside Latin, when it is the Latin
// letter on the same key.
ShortcutKey chord_key_of(GdkKeymap* keymap, const GdkEventKey* event) {
  const gunichar typed = gdk_keyval_to_unicode(event->keyval);
  if (typed < 0x80 || !g_unichar_isalpha(typed))
    return key_of(event->keyval);
  return latin_letter_of(keymap, event->hardware_keycode);
}

KeyChord chord_of(GtkWidget* widget, const GdkEventKey* event) {
  // The logo key arrives as a real modifier (Mod4) and is named SUPER only once the virtual
  // modifiers are added; Alt may bring META along with it.
  auto state = static_cast<GdkModifierType>(event->state);
  GdkKeymap* keymap = gdk_keymap_get_for_display(gtk_widget_get_display(widget));
  gdk_keymap_add_virtual_modifiers(keymap, &state);
  KeyChord chord{chord_key_of(keymap, event), {}};
  chord.modifiers.ctrl = state & GDK_CONTROL_MASK;
  chord.modifiers.shift = state & GDK_SHIFT_MASK;
  chord.modifiers.alt = state & GDK_MOD1_MASK;
  chord.modifiers.other = (state & (GDK_SUPER_MASK | GDK_HYPER_MASK)) ||
                          ((state & GDK_META_MASK) && !(state & GDK_MOD1_MASK));
  return chord;
}

// ---- find bar -------------------------------------------------------------------------------

void show_count(FindBar& find, const char* text, bool found) {
  if (!find.count)
    return;
  gtk_label_set_text(find.count, text);
  GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(find.entry));
  if (found)
    gtk_style_context_remove_class(style, GTK_STYLE_CLASS_ERROR);
  else
    gtk_style_context_add_class(style, GTK_STYLE_CLASS_ERROR);
}

void on_found_text(WebKitFindController*, guint matches, gpointer data) {
  auto& find = *static_cast<FindBar*>(data);
  std::string text = matches == G_MAXUINT
                         ? "More than " + std::to_string(kMostMatchesCounted) + " matches"
                     : matches == 1 ? std::string("1 match")
                                    : std::to_string(matches) + " matches";
  show_count(find, text.c_str(), true);
}

void on_failed_to_find_text(WebKitFindController*, gpointer data) {
  show_count(*static_cast<FindBar*>(data), "No matches", false);
}

void search(FindBar& find) {
  const char* text = find.entry ? gtk_entry_get_text(find.entry) : "";
  if (!*text) {
    webkit_find_controller_search_finish(find.finder());
    find.searched = false;
    show_count(find, "", true);
    return;
  }
  webkit_find_controller_search(find.finder(), text, kFindOptions, kMostMatchesCounted);
  find.searched = true;
}

void open_find_bar(FindBar& find) {
  if (!find.bar)
    return;
  const bool was_open = find.open();
  gtk_widget_show(find.bar);
  gtk_widget_grab_focus(GTK_WIDGET(find.entry));  // selects the text, ready to be typed over
  if (!was_open)
    search(find);  // the matches were unmarked when it closed
}

// Opening the bar finds the first match; an open one moves on.
void step(FindBar& find, bool forward) {
  if (!find.open())
    return open_find_bar(find);
  if (!find.searched)
    return;
  if (forward)
    webkit_find_controller_search_next(find.finder());
  else
    webkit_find_controller_search_previous(find.finder());
}

bool close_find_bar(FindBar& find) {
  if (!find.open())
    return false;
  webkit_find_controller_search_finish(find.finder());
  find.searched = false;
  gtk_widget_hide(find.bar);
  gtk_widget_grab_focus(GTK_WIDGET(find.view));
  return true;
}

// ---- print ----------------------------------------------------------------------------------

void release_print_operation(WebKitPrintOperation* operation, gpointer) {
  g_object_unref(operation);
}

// The dialog runs a loop of its own until it closes: never inside WebKit's key dispatch.
gboolean run_print_dialog(gpointer data) {
  auto* weak = static_cast<GWeakRef*>(data);
  auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(weak));
  g_weak_ref_clear(weak);
  delete weak;
  if (!view)
    return G_SOURCE_REMOVE;
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWindow* parent = gtk_widget_is_toplevel(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  WebKitPrintOperation* operation = webkit_print_operation_new(view);
  const auto response = webkit_print_operation_run_dialog(operation, parent);
  g_object_unref(view);
  if (response == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL)
    g_object_unref(operation);
  else  // printing goes on after the dialog
    connect_signal<release_print_operation>(operation, "finished", nullptr);
  return G_SOURCE_REMOVE;
}

void print_page(WebKitWebView* view) {
  auto* weak = new GWeakRef;
  g_weak_ref_init(weak, view);
  idle_add<run_print_dialog>(G_PRIORITY_DEFAULT_IDLE, weak);
}

// ---- the actions ----------------------------------------------------------------------------

// Whether the action was carried out; one that was not leaves the key to whoever is next.
bool carry_out(FindBar& find, PageAction action) {
  WebKitWebView* view = find.view;
  switch (action) {
    case PageAction::Find:
      open_find_bar(find);
      return true;
    case PageAction::FindNext:
      step(find, true);
      return true;
    case PageAction::FindPrevious:
      step(find, false);
      return true;
    case PageAction::CloseFind:
      return close_find_bar(find);
    case PageAction::Print:
      print_page(view);
      return true;
    case PageAction::Reload:
      webkit_web_view_reload(view);
      return true;
    case PageAction::Back:
      if (webkit_web_view_can_go_back(view))
        webkit_web_view_go_back(view);
      return true;
    case PageAction::Forward:
      if (webkit_web_view_can_go_forward(view))
        webkit_web_view_go_forward(view);
      return true;
  }
  return false;
}

// Connected after WebKit's own handler, which keeps every key for the page and hands back, in a
// second emission, only those the page left alone (no preventDefault, no editing).
gboolean on_page_key(GtkWidget* widget, GdkEventKey* event, gpointer data) {
  auto* find = static_cast<FindBar*>(data);
  const KeyChord chord = chord_of(widget, event);
  if (chord.key == ShortcutKey::Left || chord.key == ShortcutKey::Right)
    return FALSE;  // the page-keys world reports these
  auto action = page_shortcut(chord, ShortcutFocus::Page);
  return action && carry_out(*find, *action) ? TRUE : FALSE;
}

bool js_flag(JSCValue* list, guint index) {
  JSCValue* item = jsc_value_object_get_property_at_index(list, index);
  const bool flag = jsc_value_is_boolean(item) && jsc_value_to_boolean(item);
  g_object_unref(item);
  return flag;
}

// [key, ctrl, shift, alt, meta] from the page-keys world: an arrow key the page left alone.
void on_arrow_key_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                          gpointer data) {
  JSCValue* list = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_array(list))
    return;
  JSCValue* name = jsc_value_object_get_property_at_index(list, 0);
  char* text = jsc_value_is_string(name) ? jsc_value_to_string(name) : nullptr;
  g_object_unref(name);
  const std::string key = text ? text : "";
  g_free(text);
  KeyChord chord;
  chord.key = key == "ArrowLeft"    ? ShortcutKey::Left
              : key == "ArrowRight" ? ShortcutKey::Right
                                    : ShortcutKey::Other;
  chord.modifiers = {js_flag(list, 1), js_flag(list, 2), js_flag(list, 3), js_flag(list, 4)};
  if (auto action = page_shortcut(chord, ShortcutFocus::Page))
    carry_out(*static_cast<FindBar*>(data), *action);
}

// WebKitGTK never hands the side buttons to the page.
gboolean on_page_button(GtkWidget*, GdkEventButton* event, gpointer data) {
  if (event->type != GDK_BUTTON_PRESS || (event->button != 8 && event->button != 9))
    return FALSE;
  auto* find = static_cast<FindBar*>(data);
  carry_out(*find,
            page_shortcut(event->button == 8 ? PointerButton::Back : PointerButton::Forward));
  return TRUE;
}

// Before the entry's own bindings: Enter steps, Escape closes, the page's keys still work.
gboolean on_find_bar_key(GtkWidget* widget, GdkEventKey* event, gpointer data) {
  auto* find = static_cast<FindBar*>(data);
  auto action = page_shortcut(chord_of(widget, event), ShortcutFocus::FindBar);
  return action && carry_out(*find, *action) ? TRUE : FALSE;
}

// A page element going full screen (a video) covers the window; the bar would cover the element.
gboolean on_enter_fullscreen(WebKitWebView*, gpointer data) {
  close_find_bar(*static_cast<FindBar*>(data));
  return FALSE;  // WebKit makes the window full screen
}

void on_find_text_changed(GtkEditable*, gpointer data) {
  search(*static_cast<FindBar*>(data));
}

void on_previous_clicked(GtkButton*, gpointer data) {
  step(*static_cast<FindBar*>(data), false);
}

void on_next_clicked(GtkButton*, gpointer data) {
  step(*static_cast<FindBar*>(data), true);
}

void on_close_clicked(GtkButton*, gpointer data) {
  close_find_bar(*static_cast<FindBar*>(data));
}

void on_find_bar_destroy(GtkWidget*, gpointer data) {
  auto* find = static_cast<FindBar*>(data);
  find->bar = nullptr;
  find->entry = nullptr;
  find->count = nullptr;
}

// The page's view is gone (window.close()): its find bar goes with it.
void on_page_view_destroy(GtkWidget* view, gpointer) {
  FindBar* find = find_bar_of(WEBKIT_WEB_VIEW(view));
  if (!find)
    return;
  g_signal_handlers_disconnect_by_data(
      webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view)), find);
  if (find->bar)
    gtk_widget_destroy(find->bar);
}

void delete_find_bar(gpointer data) {
  delete static_cast<FindBar*>(data);
}

GtkWidget* icon_button(const char* icon, const char* name) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
  gtk_widget_set_tooltip_text(button, name);
  gtk_widget_set_can_focus(button, FALSE);  // Tab stays in the text field
  atk_object_set_name(gtk_widget_get_accessible(button), name);
  return button;
}

void build_find_bar(FindBar& find) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  GtkCssProvider* style = gtk_css_provider_new();
  gtk_css_provider_load_from_data(style, kFindBarStyle, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(box), GTK_STYLE_PROVIDER(style),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(style);
  gtk_widget_set_halign(box, GTK_ALIGN_END);
  gtk_widget_set_valign(box, GTK_ALIGN_START);
  gtk_widget_set_margin_end(box, 24);

  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_placeholder_text(GTK_ENTRY(entry), "Find in page");
  gtk_entry_set_width_chars(GTK_ENTRY(entry), 22);
  atk_object_set_name(gtk_widget_get_accessible(entry), "Find in page");
  GtkWidget* count = gtk_label_new("");
  gtk_label_set_width_chars(GTK_LABEL(count), 12);
  gtk_label_set_xalign(GTK_LABEL(count), 0);
  GtkWidget* previous = icon_button("go-up-symbolic", "Previous match");
  GtkWidget* next = icon_button("go-down-symbolic", "Next match");
  GtkWidget* close = icon_button("window-close-symbolic", "Close the find bar");
  for (GtkWidget* child : {entry, count, previous, next, close})
    gtk_box_pack_start(GTK_BOX(box), child, FALSE, FALSE, 0);
  gtk_widget_show_all(box);
  gtk_widget_set_no_show_all(box, TRUE);  // a show_all of the window leaves it hidden
  gtk_widget_hide(box);

  find.bar = box;
  find.entry = GTK_ENTRY(entry);
  find.count = GTK_LABEL(count);
  connect_signal<on_find_bar_destroy>(box, "destroy", &find);
  connect_signal<on_find_bar_key>(entry, "key-press-event", &find);
  connect_signal<on_find_text_changed>(entry, "changed", &find);
  connect_signal<on_previous_clicked>(previous, "clicked", &find);
  connect_signal<on_next_clicked>(next, "clicked", &find);
  connect_signal<on_close_clicked>(close, "clicked", &find);
}

}  // namespace

GtkWidget* with_page_shortcuts(WebKitWebView* view) {
  auto* find = new FindBar;
  find->view = view;
  g_object_set_data_full(G_OBJECT(view), kFindBarKey, find, delete_find_bar);

  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
  build_find_bar(*find);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), find->bar);

  WebKitFindController* finder = webkit_web_view_get_find_controller(view);
  connect_signal<on_found_text>(finder, "found-text", find);
  connect_signal<on_failed_to_find_text>(finder, "failed-to-find-text", find);
  connect_signal_after<on_page_key>(view, "key-press-event", find);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  WebKitUserScript* script = webkit_user_script_new_for_world(
      kArrowKeyScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kArrowKeyWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  const std::string message = std::string("script-message-received::") + kArrowKeyChannel;
  connect_signal<on_arrow_key_message>(content, message.c_str(), find);
  webkit_user_content_manager_register_script_message_handler_in_world(content, kArrowKeyChannel,
                                                                       kArrowKeyWorld);
  connect_signal<on_page_button>(view, "button-press-event", find);
  connect_signal<on_enter_fullscreen>(view, "enter-fullscreen", find);
  connect_signal<on_page_view_destroy>(view, "destroy", nullptr);

  gtk_widget_show(GTK_WIDGET(view));
  gtk_widget_show(overlay);
  return overlay;
}

}  // namespace zorvik::gtk
