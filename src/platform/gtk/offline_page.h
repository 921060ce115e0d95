#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace zorvik::gtk {

// When the main frame's load of the hosted address fails (no network, name not resolved, TLS
// failure), `view` shows the offline page (window/offline_page.h) instead of WebKit's bare error
// text, and opens `hosted_url` again by itself: at once when GLib's network monitor reports the
// network available, otherwise after a pause that grows from two seconds to a minute. A page
// that commits resets the pause. Everything lives as long as `view`; call once, on the UI thread,
// before the first load.
void show_offline_page_on_failure(WebKitWebView* view, std::string hosted_url,
                                  std::string product_name);

}  // namespace zorvik::gtk
