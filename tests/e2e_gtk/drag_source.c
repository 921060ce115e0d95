/* Another program for the drop tests: a window at the top-left corner whose left half drags a
 * file (as text/uri-list) and whose right half drags plain text. On its standard output it says
 * "drag-begin" and "drag-end" as each drag begins and ends, and "drag-accepted" or "drag-refused"
 * as the window under the pointer answers (XdndStatus).
 * Usage: zorvik_drag_source <file path> */
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdio.h>

static void say(GtkWidget* w, GdkDragContext* c, gpointer what) {
  (void)w, (void)c;
  printf("%s\n", (const char*)what);
  fflush(stdout);
}

static void give_file(GtkWidget* w, GdkDragContext* c, GtkSelectionData* data, guint info,
                      guint time, gpointer path) {
  (void)w, (void)c, (void)info, (void)time;
  gchar* uri = g_filename_to_uri(path, NULL, NULL);
  gchar* uris[] = {uri, NULL};
  gtk_selection_data_set_uris(data, uris);
  g_free(uri);
}

static void give_text(GtkWidget* w, GdkDragContext* c, GtkSelectionData* data, guint info,
                      guint time, gpointer unused) {
  (void)w, (void)c, (void)info, (void)time, (void)unused;
  gtk_selection_data_set_text(data, "dragged text from another program", -1);
}

static GdkFilterReturn on_x_event(GdkXEvent* native, GdkEvent* event, gpointer unused) {
  (void)event, (void)unused;
  XEvent* x = native;
  if (x->type == ClientMessage &&
      x->xclient.message_type ==
          gdk_x11_get_xatom_by_name_for_display(gdk_display_get_default(), "XdndStatus")) {
    printf("%s\n", x->xclient.data.l[1] & 1 ? "drag-accepted" : "drag-refused");
    fflush(stdout);
  }
  return GDK_FILTER_CONTINUE;
}

static GtkWidget* source(const char* label, const char* target, GCallback give, gpointer data) {
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new(label));
  gtk_widget_set_size_request(box, 150, 100);
  GtkTargetEntry entry = {(gchar*)target, 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &entry, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get", give, data);
  g_signal_connect(box, "drag-begin", G_CALLBACK(say), "drag-begin");
  g_signal_connect(box, "drag-end", G_CALLBACK(say), "drag-end");
  return box;
}

int main(int argc, char** argv) {
  if (argc < 2)
    return 2;
  // Before GDK's own drag-and-drop filter, which takes the XdndStatus messages it handles.
  gdk_window_add_filter(NULL, on_x_event, NULL);
  gtk_init(NULL, NULL);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "zorvik drag source");
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_box_pack_start(GTK_BOX(row), source("file", "text/uri-list", G_CALLBACK(give_file), argv[1]),
                     TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(row), source("text", "text/plain", G_CALLBACK(give_text), NULL), TRUE,
                     TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), row);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
