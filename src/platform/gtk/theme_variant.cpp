/*
 * Sets or clears the X11 theme-variant hint of a window's GDK window; other builds ignore both
 * arguments.
 */
#include "platform/gtk/theme_variant.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace zorvik::gtk {

void set_theme_variant(GtkWidget* window, bool dark) {
#ifdef GDK_WINDOWING_X11
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  static char kDark[] = "dark";  // GDK takes the text as non-const
  // There is no GDK window before the widget is realised, and on Wayland it is not an X11 one; in
  // both cases nothing is set.
  if (gdk_window && GDK_IS_X11_WINDOW(gdk_window))
    gdk_x11_window_set_theme_variant(gdk_window, dark ? kDark : nullptr);
#else
  (void)window;
  (void)dark;
#endif
}

}  // namespace zorvik::gtk
