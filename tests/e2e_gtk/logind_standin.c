/* Plays logind's part on a test's own system bus (DBUS_SYSTEM_BUS_ADDRESS): owns
 * org.freedesktop.login1 and, for each line "resume" on standard input, emits PrepareForSleep(true)
 * and then PrepareForSleep(false) from /org/freedesktop/login1, as logind does around a sleep.
 * Prints "ready" once it owns the name and "resumed" after each pair has left. */
#include <gio/gio.h>
#include <stdio.h>
#include <string.h>

static gboolean emit(GDBusConnection* bus, gboolean going_to_sleep, GError** error) {
  return g_dbus_connection_emit_signal(bus, NULL, "/org/freedesktop/login1",
                                       "org.freedesktop.login1.Manager", "PrepareForSleep",
                                       g_variant_new("(b)", going_to_sleep), error) &&
         g_dbus_connection_flush_sync(bus, NULL, error);
}

int main(void) {
  GError* error = NULL;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, NULL, &error);
  if (!bus) {
    fprintf(stderr, "no system bus: %s\n", error->message);
    return 1;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", "org.freedesktop.login1", 4u /* DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, NULL, &error);
  guint32 outcome = 0;
  if (reply) {
    g_variant_get(reply, "(u)", &outcome);
    g_variant_unref(reply);
  }
  if (outcome != 1 /* PRIMARY_OWNER */) {
    fprintf(stderr, "cannot own org.freedesktop.login1: %s\n", error ? error->message : "taken");
    return 1;
  }
  printf("ready\n");
  fflush(stdout);
  char line[64];
  while (fgets(line, sizeof line, stdin)) {
    if (strncmp(line, "resume", 6) != 0)
      continue;
    if (!emit(bus, TRUE, &error) || !emit(bus, FALSE, &error)) {
      fprintf(stderr, "cannot emit: %s\n", error->message);
      return 1;
    }
    printf("resumed\n");
    fflush(stdout);
  }
  g_object_unref(bus);
  return 0;
}
