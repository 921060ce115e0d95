#pragma once

#include <gio/gio.h>
#include <glib-object.h>
#include <glib.h>
#include <webkit2/webkit2.h>

#include "common/system/exception_guard.h"

// Every way GLib and GTK call into the program is registered here, and each runs guarded
// (common/system/exception_guard.h): an exception escaping a signal handler, an idle or timeout
// callback or a task for the main context ends through fail-fast at the place that registered
// it, never in GLib's frames. The rest of the backend registers nothing by itself.
//
//   connect_signal<on_destroy>(window, "destroy", this);
//   timeout_add<on_retry_due>(2000, state);

namespace zorvik::gtk {

template <auto Handler>
gulong connect_signal(gpointer instance, const char* signal, gpointer data,
                      GConnectFlags flags = static_cast<GConnectFlags>(0),
                      SourcePosition where = SourcePosition::current()) {
  return g_signal_connect_data(instance, signal, G_CALLBACK(guarded_entry<Handler>(where)), data,
                               nullptr, flags);
}

template <auto Handler>
gulong connect_signal_after(gpointer instance, const char* signal, gpointer data,
                            SourcePosition where = SourcePosition::current()) {
  return connect_signal<Handler>(instance, signal, data, G_CONNECT_AFTER, where);
}

// connect_signal for a handler whose `data` the connection owns: GLib calls `Release` with it
// when the handler is disconnected or the instance finalized.
template <auto Handler, auto Release>
gulong connect_signal_owning(gpointer instance, const char* signal, gpointer data,
                             SourcePosition where = SourcePosition::current()) {
  return g_signal_connect_data(instance, signal, G_CALLBACK(guarded_entry<Handler>(where)), data,
                               guarded_entry<Release>(where), static_cast<GConnectFlags>(0));
}

template <auto Callback>
guint idle_add(gint priority, gpointer data, SourcePosition where = SourcePosition::current()) {
  return g_idle_add_full(priority, guarded_entry<Callback>(where), data, nullptr);
}

template <auto Callback>
guint timeout_add(guint milliseconds, gpointer data,
                  SourcePosition where = SourcePosition::current()) {
  return g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, guarded_entry<Callback>(where), data,
                            nullptr);
}

// Runs `Callback` on the thread that owns the default main context: at once when already there.
template <auto Callback>
void invoke_on_main_context(gpointer data, SourcePosition where = SourcePosition::current()) {
  g_main_context_invoke(nullptr, guarded_entry<Callback>(where), data);
}

// The callback to hand an asynchronous GIO call (g_dbus_connection_call and the like).
template <auto Callback>
GAsyncReadyCallback async_ready(SourcePosition where = SourcePosition::current()) {
  return guarded_entry<Callback>(where);
}

// g_dbus_connection_signal_subscribe with `Callback` for the signals that match (a null argument
// matches any); GLib calls `Release` with `data` once the subscription is gone.
template <auto Callback, auto Release>
guint subscribe_bus_signal(GDBusConnection* bus, const char* sender, const char* interface,
                           const char* member, const char* path, gpointer data,
                           SourcePosition where = SourcePosition::current()) {
  return g_dbus_connection_signal_subscribe(
      bus, sender, interface, member, path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      guarded_entry<Callback>(where), data, guarded_entry<Release>(where));
}

template <auto Handler>
void register_uri_scheme(WebKitWebContext* context, const char* scheme, gpointer data,
                         SourcePosition where = SourcePosition::current()) {
  webkit_web_context_register_uri_scheme(context, scheme, guarded_entry<Handler>(where), data,
                                         nullptr);
}

}  // namespace zorvik::gtk
