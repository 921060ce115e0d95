#pragma once

#include <gio/gio.h>

#include <functional>

// Tells the UI thread when the system resumes from sleep: logind's PrepareForSleep(false) on the
// system bus, sent by org.freedesktop.login1 once the machine is awake again. The bus is reached
// without waiting; where there is none (a container, a system without logind) there is nothing to
// watch and nothing is said.
//
//   ResumeWatch resume([&] { loads.system_resumed(); });
//
// Created and destroyed on the UI thread; `on_resume` runs there, never after destruction.

namespace zorvik::gtk {

class ResumeWatch {
 public:
  explicit ResumeWatch(std::function<void()> on_resume);
  ~ResumeWatch();
  ResumeWatch(const ResumeWatch&) = delete;
  ResumeWatch& operator=(const ResumeWatch&) = delete;

  // What the bus's callbacks reach: it outlives the watch until GLib lets go of it.
  struct Subscriber {
    std::function<void()> on_resume;
  };

 private:
  static void on_bus(GObject* source, GAsyncResult* result, gpointer data);

  GCancellable* cancellable_;
  GDBusConnection* bus_ = nullptr;
  guint subscription_ = 0;  // once subscribed, the subscription owns the subscriber
  Subscriber* subscriber_;
};

}  // namespace zorvik::gtk
