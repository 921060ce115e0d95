#pragma once

#include <webkit2/webkit2.h>

namespace zorvik::gtk {

// Turns spell-checking on for the pages of `context` (WebKitGTK leaves it off; WebView2 has it
// on), in the languages of the user's locale. WebKit loads the installed dictionaries among them
// and leaves the others out.
void check_spelling(WebKitWebContext* context);

}  // namespace zorvik::gtk
