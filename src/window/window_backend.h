#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/system/expected.h"
#include "window/page_loads.h"
#include "window/proxy_endpoint.h"
#include "window/web_engine.h"
#include "window/webview_environment.h"
#include "window/webview_setup.h"
#include "window/window_fields.h"

// What a window system does for the portable realisation of a window record
// (window/realisation.h): it answers a few questions about itself and carries out primitives —
// make a window, apply a field, make a web view, tear down. It decides nothing: which checks run,
// in which order, and what is undone on an error is the realisation's business. Every call comes
// from the UI thread, and no exception crosses this interface.
//
//   auto window = backend.make_window({"Orvane Window", "site.quorin.desktop", std::nullopt});
//   for (const auto& field : window_fields(spec, icon)) backend.apply_field(*window, field);
//   auto made = backend.make_webview(*window, std::move(request));
//   if (!made) backend.tear_down(*window);

namespace zorvik {

// A window as its backend knows it (a GtkWindow*, an HWND); opaque to everything else.
struct NativeWindow {
  void* handle = nullptr;
  friend bool operator==(NativeWindow, NativeWindow) = default;
};

// Everything a backend needs to make one web view, with every decision already taken.
struct WebViewRequest {
  WebViewSetup setup;                         // label, start address, scripts, schemes, channel
  std::vector<WebViewSettingValue> settings;  // the ones the engine has a form for, in order
  WebViewEnvironmentOptions environment;      // browser arguments only for an argument engine
  std::optional<ProxyEndpoint> proxy;         // only for an engine that takes a profile setting
  bool private_profile = false;               // only when the engine has private profiles
  bool secure_schemes = false;                // the program's schemes under https, not http
  bool file_drops_to_shell = true;            // files dropped on the page go to the shell instead
  bool focus = true;                          // the web view takes the keyboard focus at creation
  bool quiet_while_minimised = true;          // window/quiet_while_minimised.h
  HostedPage hosted;                          // for the web view's PageLoads
  std::shared_ptr<PageAccess> access;         // what the setup's handlers consult
};

// What a window is before anything else: its class, the application it belongs to, its owner.
struct WindowIdentity {
  std::string class_name;             // "Orvane Window" unless the record names another
  std::string application_id;         // the application's identifier, the desktop entry's name
  std::optional<NativeWindow> owner;  // the window named by the record's `parent`
};

// How the making of a web view ended when it did not fail.
enum class WebViewMade {
  Made,
  WindowClosed,  // the window was closed while the web view was being made: no error
};

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;

  // ---- questions ----
  virtual const WebEngineFacts& engine_facts() const = 0;
  // Whether the loop exists and this is its thread.
  virtual bool on_ui_thread() const = 0;
  // Whether a web-view runtime was found when the loop was created; fixed from then on.
  virtual bool runtime_available() const = 0;
  // The user's folder for local application data; none when the system cannot say.
  virtual std::optional<std::string> application_data_folder() const = 0;
  // The user's first user-interface language as the system names it ("zh-CN", "en_US.UTF-8");
  // empty when it cannot say.
  virtual std::string preferred_language() const = 0;

  // ---- primitives ----
  // The missing-runtime dialog; returns when the user has closed it.
  virtual void report_missing_runtime() = 0;
  // An empty top-level window, not yet shown.
  virtual Expected<NativeWindow> make_window(const WindowIdentity& identity) = 0;
  virtual Expected<void> apply_field(NativeWindow window, const WindowFieldValue& field) = 0;
  // The web view that fills `window`, opening request.setup.start_url.
  virtual Expected<WebViewMade> make_webview(NativeWindow window, WebViewRequest request) = 0;
  // Destroys `window` with whatever it holds.
  virtual void tear_down(NativeWindow window) = 0;
};

}  // namespace zorvik
