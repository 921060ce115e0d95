#include "platform/gtk/resume_watch.h"

#include "platform/gtk/gtk_entries.h"

namespace zorvik::gtk {
namespace {

// The asking for the bus: the watch may be gone when the answer comes, which its cancellable
// (cancelled first thing on destruction) says.
struct PendingBus {
  GCancellable* cancellable;
  ResumeWatch* watch;
};

void on_prepare_for_sleep(GDBusConnection*, const char*, const char*, const char*, const char*,
                          GVariant* parameters, gpointer data) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
    return;
  gboolean going_to_sleep = TRUE;
  g_variant_get(parameters, "(b)", &going_to_sleep);
  auto* subscriber = static_cast<ResumeWatch::Subscriber*>(data);
  if (!going_to_sleep && subscriber->on_resume)
    subscriber->on_resume();
}

void release_subscriber(gpointer data) {
  delete static_cast<ResumeWatch::Subscriber*>(data);
}

}  // namespace

ResumeWatch::ResumeWatch(std::function<void()> on_resume)
    : cancellable_(g_cancellable_new()), subscriber_(new Subscriber{std::move(on_resume)}) {
  g_bus_get(G_BUS_TYPE_SYSTEM, cancellable_, async_ready<&ResumeWatch::on_bus>(),
            new PendingBus{G_CANCELLABLE(g_object_ref(cancellable_)), this});
}

void ResumeWatch::on_bus(GObject*, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<PendingBus*>(data);
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  const bool wanted = bus && !g_cancellable_is_cancelled(pending->cancellable);
  ResumeWatch* watch = pending->watch;
  g_object_unref(pending->cancellable);
  delete pending;
  if (error)
    g_error_free(error);  // no system bus: nothing to watch
  if (!wanted) {
    if (bus)
      g_object_unref(bus);
    return;
  }
  watch->bus_ = bus;
  watch->subscription_ = subscribe_bus_signal<on_prepare_for_sleep, release_subscriber>(
      bus, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
      "/org/freedesktop/login1", watch->subscriber_);
}

ResumeWatch::~ResumeWatch() {
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  if (subscription_) {
    // A signal already queued finds no one; GLib frees the subscriber when it lets go of it.
    subscriber_->on_resume = nullptr;
    g_dbus_connection_signal_unsubscribe(bus_, subscription_);
  } else {
    delete subscriber_;
  }
  if (bus_)
    g_object_unref(bus_);
}

}  // namespace zorvik::gtk
