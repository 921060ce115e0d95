#pragma once

#include <string>

namespace zorvik::gtk {

// Shows a notification through the desktop's notification service (org.freedesktop.Notifications
// on the session bus). Nothing waits for it; without a service it is said on standard error.
void notify_desktop(const std::string& summary, const std::string& body);

}  // namespace zorvik::gtk
