#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace zorvik::gtk {

// Gives `view` the browser keys and mouse buttons a desktop app keeps (window/page_shortcuts.h):
// a find bar over the page with its match count, GTK's print dialog, reload, back and forward. A
// key reaches the page first and acts here only when the page leaves it alone.
//
//   gtk_container_add(GTK_CONTAINER(window), with_page_shortcuts(view));
//
// Returns what the window holds in place of the view: the view under its find bar, both shown.
GtkWidget* with_page_shortcuts(WebKitWebView* view);

}  // namespace zorvik::gtk
