#pragma once

#include <webkit2/webkit2.h>

namespace zorvik::gtk {

// A click on one of the page's desktop notifications brings the page's window forward. WebKit
// still shows the notifications itself.
void present_window_on_notification_click(WebKitWebView* view);

}  // namespace zorvik::gtk
