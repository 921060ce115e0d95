/*
 * Sends a desktop notification in two asynchronous D-Bus steps on the session bus. notify_desktop
 * asks the notification service for its capabilities, and on_capabilities then sends Notify with
 * the body escaped or as typed. The summary and body travel between the two calls in a heap
 * Notification passed as user data, which on_capabilities takes ownership of. Failures go to the
 * program log; no caller is told.
 */
#include "platform/gtk/desktop_notification.h"

#include <gio/gio.h>

#include <cstring>
#include <memory>

#include "common/log/log.h"
#include "platform/gtk/gtk_entries.h"

namespace zorvik::gtk {
namespace {

constexpr int kDefaultTimeout = -1;  // the service's own
constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

struct Notification {
  std::string summary;
  std::string body;
};

// Text as the notification specification's body markup reads it.
std::string markup_escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Only these three characters are escaped and quotes pass unchanged, so "a<b & c" becomes
    // "a&lt;b &amp; c".
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void on_notified(GObject* bus, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  // A non-null reply means the service accepted the notification; it carries only the notification
  // id, which nothing uses.
  if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error)) {
    g_variant_unref(reply);
    return;
  }
  program_log().say(std::string("no desktop notification: ") + error->message);
  g_error_free(error);
}

// Whether a GetCapabilities reply lacks "body-markup"; a failed call says nothing either way.
bool service_takes_no_markup(GVariant* reply) {
  if (!reply)
    return false;
  GVariant* capabilities = g_variant_get_child_value(reply, 0);
  gsize count = 0;
  const gchar** names = g_variant_get_strv(capabilities, &count);
  bool markup = false;
  for (gsize i = 0; i < count && !markup; ++i)
    markup = std::strcmp(names[i], "body-markup") == 0;
  g_free(names);
  g_variant_unref(capabilities);
  return !markup;
}

void on_capabilities(GObject* source, GAsyncResult* result, gpointer data) {
  // Taking the pointer into a unique_ptr first frees the Notification on every path out, including
  // after a failed capabilities call.
  std::unique_ptr<Notification> notification(static_cast<Notification*>(data));
  GDBusConnection* bus = G_DBUS_CONNECTION(source);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(bus, result, &error);
  if (error)
    g_error_free(error);  // the notification itself will say what is wrong
  // Escaped unless the service is known to show the body as typed.
  const std::string body =
      service_takes_no_markup(reply) ? notification->body : markup_escaped(notification->body);
  if (reply)
    g_variant_unref(reply);
  const char* app = g_get_application_name();
  // Notify's arguments in order: application name, replaces_id 0 so a new notification is made,
  // empty icon, summary, body, no actions, no hints, and the timeout.
  GVariant* parameters =
      g_variant_new("(susss@as@a{sv}i)", app ? app : "", 0u, "", notification->summary.c_str(),
                    body.c_str(), g_variant_new_strv(nullptr, 0),
                    g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0), kDefaultTimeout);
  g_dbus_connection_call(bus, kService, kPath, kService, "Notify", parameters,
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         async_ready<on_notified>(), nullptr);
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
  // The Notification is owned by the pending call from here until on_capabilities adopts it.
  g_dbus_connection_call(bus, kService, kPath, kService, "GetCapabilities", nullptr,
                         G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         async_ready<on_capabilities>(), new Notification{summary, body});
  // g_bus_get_sync returned a reference to the shared session connection; it is released once the
  // capabilities call is queued.
  g_object_unref(bus);
}

}  // namespace zorvik::gtk
