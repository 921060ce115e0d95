#include "platform/gtk/desktop_notification.h"

#include <gio/gio.h>

#include <string>

#include "common/log/log.h"
#include "platform/gtk/gtk_entries.h"

namespace zorvik::gtk {
namespace {

constexpr int kDefaultTimeout = -1;  // the service's own

void on_notified(GObject* bus, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error)) {
    g_variant_unref(reply);
    return;
  }
  program_log().say(std::string("no desktop notification: ") + error->message);
  g_error_free(error);
}

}  // namespace

void notify_desktop(const std::string& summary, const std::string& body) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    program_log().say(std::string("no desktop notification: ") + error->message);
    g_error_free(error);
    return;
  }
  const char* app = g_get_application_name();
  GVariant* parameters =
      g_variant_new("(susss@as@a{sv}i)", app ? app : "", 0u, "", summary.c_str(), body.c_str(),
                    g_variant_new_strv(nullptr, 0),
                    g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0), kDefaultTimeout);
  g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify", parameters,
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         async_ready<on_notified>(), nullptr);
  g_object_unref(bus);
}

}  // namespace zorvik::gtk
