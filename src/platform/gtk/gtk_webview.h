#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <string>

#include "common/system/expected.h"
#include "platform/window_shell.h"
#include "window/window_backend.h"

namespace zorvik::gtk {

// Web contexts by profile (data folder, proxy, private mode): a context owns the profile and the
// scheme registrations, and one profile folder must not be opened twice in a process.
class WebContexts {
 public:
  WebContexts() = default;
  WebContexts(const WebContexts&) = delete;
  WebContexts& operator=(const WebContexts&) = delete;
  ~WebContexts();

  Expected<WebKitWebContext*> for_view(const WebViewRequest& request);

 private:
  struct Entry {
    WebKitWebContext* context = nullptr;
    std::map<std::string, bool> schemes;  // registered scheme names
  };
  std::map<std::string, Entry> by_profile_;
};

// Hears the page-loaded and file-drop events of one web view.
using ViewEventSink = std::function<void(WindowEvent::Kind kind, const FileDropEvent& drop)>;

// Creates the web view as the whole content of `window` and shows it, with the settings,
// schemes, scripts, message channel, drop handling and page loads of `request`, then opens
// request.setup.start_url. The error text is the cause alone.
Expected<WebKitWebView*> attach_webview(GtkWindow* window, WebViewRequest request,
                                        WebContexts& contexts, ViewEventSink sink);

}  // namespace zorvik::gtk
