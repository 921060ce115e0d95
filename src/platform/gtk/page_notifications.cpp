/*
 * Each notification the view shows gets a "clicked" handler that brings the view's top-level
 * window forward. The handler reaches the view only through a weak reference, so a click after the
 * view is gone does nothing.
 */
#include "platform/gtk/page_notifications.h"

#include <gtk/gtk.h>

#include "platform/gtk/gtk_entries.h"

namespace zorvik::gtk {
namespace {

// A notification may outlive its page's view.
struct ClickTarget {
  GWeakRef view;
};

void on_notification_clicked(WebKitNotification*, gpointer data) {
  auto* target = static_cast<ClickTarget*>(data);
  // A strong reference, or null once the view is finalized; it is released below.
  gpointer view = g_weak_ref_get(&target->view);
  if (!view)
    return;
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // A view that is not yet inside a window has no top-level to present.
  if (gtk_widget_is_toplevel(toplevel))
    gtk_window_present(GTK_WINDOW(toplevel));
  g_object_unref(view);
}

void forget_target(gpointer data, GClosure*) {
  auto* target = static_cast<ClickTarget*>(data);
  g_weak_ref_clear(&target->view);
  delete target;
}

gboolean on_show_notification(WebKitWebView* view, WebKitNotification* notification, gpointer) {
  auto* target = new ClickTarget;
  g_weak_ref_init(&target->view, view);
  // forget_target frees the target when the connection's closure goes.
  connect_signal_owning<on_notification_clicked, forget_target>(notification, "clicked", target);
  return FALSE;  // WebKit shows it
}

}  // namespace

void present_window_on_notification_click(WebKitWebView* view) {
  connect_signal<on_show_notification>(view, "show-notification", nullptr);
}

}  // namespace zorvik::gtk
