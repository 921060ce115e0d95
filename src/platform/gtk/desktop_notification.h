#pragma once

#include <string>

namespace zorvik::gtk {

// Shows a notification through the desktop's notification service (org.freedesktop.Notifications
// on the session bus). `summary` and `body` are plain text: the body is sent as markup escaped
// ("&", "<", ">") unless the service says it takes no markup (no "body-markup" capability), so
// that a file's name never becomes a tag or a link. Nothing waits for it; without a service it is
// said on standard error.
void notify_desktop(const std::string& summary, const std::string& body);

}  // namespace zorvik::gtk
