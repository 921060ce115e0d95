#pragma once

#include <webkit2/webkit2.h>

namespace zorvik::gtk {

// Saves every download of `context`'s web views into the user's Downloads folder (XDG, else
// "Downloads" in the home folder) under the server's suggested name, sanitised and numbered so
// that no file is ever overwritten. A failed or cancelled download removes its file; a finished
// one is announced by a desktop notification naming it. Safe to call again for a context.
void save_downloads_to_folder(WebKitWebContext* context);

}  // namespace zorvik::gtk
