#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <string>

#include "common/system/expected.h"
#include "platform/window_shell.h"
#include "window/webview_setup.h"
#include "window/window_spec.h"

namespace zorvik::gtk {

// Web contexts by profile (data folder, proxy, private mode): a context owns the profile and the
// scheme registrations, and one profile folder must not be opened twice in a process.
class WebContexts {
 public:
  WebContexts() = default;
  WebContexts(const WebContexts&) = delete;
  WebContexts& operator=(const WebContexts&) = delete;
  ~WebContexts();

  Expected<WebKitWebContext*> for_view(const WindowSpec& spec, const WebViewSetup& setup);

 private:
  struct Entry {
    WebKitWebContext* context = nullptr;
    std::map<std::string, bool> schemes;  // registered scheme names
  };
  std::map<std::string, Entry> by_profile_;
};

using WindowEventSink = std::function<void(const WindowEvent&)>;

// Creates the web view as the whole content of `window`, installs schemes, scripts, message
// channel and drop handling from `setup`, then opens `setup.start_url`.
Expected<WebKitWebView*> attach_webview(GtkWindow* window, const WindowSpec& spec,
                                        WebViewSetup setup, WebContexts& contexts,
                                        WindowEventSink sink);

}  // namespace zorvik::gtk
