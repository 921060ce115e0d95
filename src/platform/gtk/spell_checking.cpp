/*
 * Enables WebKit spell-checking on a context in the languages that window/spell_checking_languages
 * derives from GLib's locale names, passed as a null-terminated C array.
 */
#include "platform/gtk/spell_checking.h"

#include <string_view>
#include <vector>

#include "window/spell_checking_languages.h"

namespace zorvik::gtk {

void check_spelling(WebKitWebContext* context) {
  std::vector<std::string_view> locale_names;
  // GLib's list ends at a null entry.
  for (const char* const* name = g_get_language_names(); name && *name; ++name)
    locale_names.emplace_back(*name);
  std::vector<std::string> languages = spell_checking_languages(locale_names);
  std::vector<const char*> list;
  for (const std::string& language : languages)
    list.push_back(language.c_str());
  // WebKit reads the array up to this null; the strings point into `languages`, which lives until
  // the call returns.
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  webkit_web_context_set_spell_checking_languages(context, list.data());
}

}  // namespace zorvik::gtk
