#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

#include "window/page_loads.h"

// The WebKitGTK side of a web view's page loads (window/page_loads.h): the main frame's load
// signals, with the facts of a failure (window/navigation_failure.h), GLib's network monitor and
// logind's resume from sleep (resume_watch.h) are reported to the core's PageLoads, and what it
// decides — opening an address, the offline page, a retry after a pause — is carried out on the
// view.

namespace zorvik::gtk {

// Lives as long as `view`; call once, on the UI thread, before its first load.
void watch_page_loads(WebKitWebView* view, HostedPage hosted, std::shared_ptr<PageAccess> access,
                      std::function<void()> on_page_loaded);

}  // namespace zorvik::gtk
