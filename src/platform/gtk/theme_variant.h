#pragma once

#include <gtk/gtk.h>

namespace zorvik::gtk {

// Asks for the dark or the light variant of the theme for one mapped window. GTK 3 has no dark
// preference of one window: its settings, and so the theme it draws with, belong to the screen.
// What X11 has is the window's _GTK_THEME_VARIANT, which the window managers that read it
// (GNOME's among them) follow for the frame they draw; light is no variant. GTK writes it itself
// from the screen's preference each time it maps a window, so this is called after. Elsewhere
// (Wayland) it does nothing.
void set_theme_variant(GtkWidget* window, bool dark);

}  // namespace zorvik::gtk
