#pragma once

#include <webkit2/webkit2.h>

#include "window/page_request_policy.h"

namespace zorvik::gtk {

// Carries out decide_page_request for every frame of `view` and of every popup it opens, with
// WebKit's word on the user gesture: links and featureless window.open to other sites go to
// GIO's default handler for the URI (asynchronously: GIO finds and starts it off the UI thread,
// and a failure is said on standard error), as do mail and phone links; popups open in a GTK
// window of ours around a related web view (window.opener kept, no page scripts, no bridge,
// window.close() closes it), placed inside the work area of the opener's monitor; other schemes
// are refused with one line on standard error. A middle-click or a Ctrl or Shift click on a
// link asks for a new window, as on Windows. Permission requests ask the user (see
// permission_prompt.h).
void attach_page_requests(WebKitWebView* view, PageRequestContext context);

}  // namespace zorvik::gtk
