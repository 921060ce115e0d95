#pragma once

#include <webkit2/webkit2.h>

namespace zorvik::gtk {

// Asks the user before a page of `view` gets a camera, a microphone, the screen, the location,
// notifications or the clipboard: a dialog naming the site and the request, once per site and
// kind for the run (the answer is kept with the web context). Dismissing the dialog denies.
// Other requests keep WebKit's default, which denies them.
void attach_permission_prompt(WebKitWebView* view);

}  // namespace zorvik::gtk
