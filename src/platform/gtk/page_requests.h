#pragma once

#include <webkit2/webkit2.h>

#include "window/page_request_policy.h"

namespace zorvik::gtk {

// Carries out decide_page_request for `view` and every popup it opens: links and featureless
// window.open to other sites go to GIO's default handler for the URI, popups open in a GTK
// window of ours around a related web view (window.opener kept, no page scripts, no bridge,
// window.close() closes it), mail and phone links go to the system's handler, other schemes
// are refused with one line on standard error. Permission requests ask the user (see
// permission_prompt.h).
void attach_page_requests(WebKitWebView* view, PageRequestContext context);

}  // namespace zorvik::gtk
