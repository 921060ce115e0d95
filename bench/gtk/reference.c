/* The reference for the start-up benchmark: the least a WebKitGTK program does to show a page
 * in a window. Usage: zorvik_gtk_reference <url> [<certificate trusted for localhost>] */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  if (argc < 2)
    return 2;
  gtk_init(NULL, NULL);
  WebKitWebContext* context = webkit_web_context_get_default();
  if (argc > 2) {
    GTlsCertificate* cert = g_tls_certificate_new_from_file(argv[2], NULL);
    if (!cert)
      return 3;
    webkit_web_context_allow_tls_certificate_for_host(context, cert, "localhost");
    g_object_unref(cert);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 860);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
