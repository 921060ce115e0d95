// One web view watched by the GTK backend's page loads (platform/gtk/page_navigation.h), its
// hosted address out of reach, and a page's navigation asked for while the offline page is on
// its way, in the two orders WebKitGTK produces:
//   page_loads_harness <hosted address> before   asked in the same turn as the offline page
//   page_loads_harness <hosted address> after    asked once the offline page's load has begun
// Once a load has finished with none left to come, it prints what the view shows ("offline
// page" or "page"), whether the page may reach the program, and how many page-loaded events came:
//   shown page, access open, page-loaded 1
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/gtk/gtk_entries.h"
#include "platform/gtk/page_navigation.h"

namespace zorvik::gtk {
namespace {

constexpr const char* kPage = "data:text/html,<title>inbox</title><p>inbox</p>";

struct Harness {
  WebKitWebView* view = nullptr;
  std::shared_ptr<PageAccess> access = std::make_shared<PageAccess>();
  bool before = false;
  int started = 0;
  int finished = 0;
  int page_loaded = 0;
};

gboolean open_page(gpointer data) {
  webkit_web_view_load_uri(static_cast<Harness*>(data)->view, kPage);
  return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* harness = static_cast<Harness*>(data);
  if (event == WEBKIT_LOAD_STARTED && ++harness->started == 2 && !harness->before)
    idle_add<open_page>(G_PRIORITY_DEFAULT, harness);
  if (event != WEBKIT_LOAD_FINISHED)
    return;
  ++harness->finished;
  // The hosted address failed: the backend has asked for the offline page in this same turn.
  if (harness->finished == 1 && harness->before)
    webkit_web_view_load_uri(view, kPage);
  if (harness->finished < 2 || webkit_web_view_is_loading(view))
    return;
  WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
  const char* uri = resource ? webkit_web_resource_get_uri(resource) : "";
  // WebKitGTK loads alternate HTML, as the offline page is, as about:blank.
  const bool offline = uri && std::strcmp(uri, "about:blank") == 0;
  std::printf("shown %s, access %s, page-loaded %d\n", offline ? "offline page" : "page",
              harness->access->open() ? "open" : "closed", harness->page_loaded);
  std::fflush(stdout);
  gtk_main_quit();
}

}  // namespace
}  // namespace zorvik::gtk

int main(int argc, char** argv) {
  using namespace zorvik;
  using namespace zorvik::gtk;
  if (argc != 3 || !gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr,
                 "usage: page_loads_harness <hosted address> before|after (on a display)\n");
    return 2;
  }
  Harness harness;
  harness.before = std::strcmp(argv[2], "before") == 0;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  harness.view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(harness.view));
  watch_page_loads(harness.view,
                   HostedPage{argv[1], "Harness", OfflinePageLanguage::English, "main"},
                   harness.access, [&harness] { ++harness.page_loaded; });
  // After the backend's own handler, which asks for the offline page.
  connect_signal<on_load_changed>(harness.view, "load-changed", &harness);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(harness.view, argv[1]);
  gtk_main();
  return 0;
}
