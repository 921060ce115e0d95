#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "window/webview_setup.h"

namespace zorvik::gtk {

// What the page-request policy needs to know of a web view's app.
struct PageRequestContext {
  std::string app_address;               // the hosted app's address
  std::vector<std::string> own_schemes;  // the program's custom schemes
};

PageRequestContext page_request_context(const WebViewSetup& setup);

// Carries out decide_page_request for `view` and every popup it opens: links and featureless
// window.open to other sites go to GIO's default handler for the URI, popups open in a GTK
// window of ours around a related web view (window.opener kept, no page scripts, no bridge,
// window.close() closes it), mail and phone links go to the system's handler, other schemes
// are refused with one line on standard error. Permission requests ask the user (see
// permission_prompt.h).
void attach_page_requests(WebKitWebView* view, PageRequestContext context);

}  // namespace zorvik::gtk
