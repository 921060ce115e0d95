#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace zorvik::gtk {

// Asks the user before a page of `view` gets a camera, a microphone, the screen, the location,
// notifications or the clipboard: a dialog naming the site and the request, once per site and
// kind for the run (the answer is kept with the web context). Dismissing the dialog denies.
// Other requests keep WebKit's default, which denies them.
//
// WebKitGTK's request names no frame and no origin, so the site is what the view reported of its
// loads (window/permission_asker.h decides): the address the main frame committed (at
// LOAD_COMMITTED), refused while a main-frame load is pending, and refused with one line on
// standard error while a frame of another site than the main frame's and the app's was committed
// in the page (seen in the response policy of every subframe document).
void attach_permission_prompt(WebKitWebView* view);

// The app of every web view of `context`, popups included: a frame of the hosted address's site
// or of one of the program's own schemes may be in a page that asks. Once per web view made.
void add_prompting_app(WebKitWebContext* context, const std::string& app_address,
                       const std::vector<std::string>& own_schemes);

}  // namespace zorvik::gtk
