/*
 * Builds one window and its web view from a record in a fixed order: the checks first, then the
 * window, its fields and the web view. webview_request turns the record, the setup and the
 * engine's facts into a WebViewRequest, so the backend only carries it out. realise_window calls
 * it only after the window exists and a runtime was found. From the moment the window is listed,
 * every error goes through the undo lambda, which forgets and tears down that window before
 * returning the error.
 */
#include "window/realisation.h"

#include "window/data_folder.h"
#include "window/icon_pixels.h"

namespace zorvik {
namespace {

constexpr std::string_view kMissingRuntime =
    "runtime error: Could not find the webview runtime, make sure it is installed";

// Prefixes the cause with the web view's failure text, so proxy, data-folder and creation errors
// all read "failed to create webview: …".
Error webview_error(const Error& cause) {
  return make_error("failed to create webview: " + cause.message);
}

// The web view as the engine takes it; fails with the web view's own error texts.
Expected<WebViewRequest> webview_request(WindowBackend& backend, const WindowSpec& spec,
                                         WebViewSetup setup) {
  const WebEngineFacts& engine = backend.engine_facts();
  WebViewRequest request;
  // Stays false when the engine has no private profiles, so an incognito record then gets the data
  // folder below like any other.
  request.private_profile = spec.incognito && engine.private_profiles;
  request.secure_schemes = spec.use_https_scheme;
  // An argument engine gets the proxy inside the command line that browser_arguments builds; any
  // other engine gets the parsed endpoint, and only when the record names a proxy.
  if (engine.proxy_form == ProxyForm::BrowserArgument) {
    auto arguments = browser_arguments(spec);
    if (!arguments)
      return webview_error(arguments.error());
    request.environment.browser_arguments = std::move(*arguments);
  } else if (spec.proxy_url) {
    auto proxy = parse_proxy(*spec.proxy_url);
    if (!proxy)
      return webview_error(proxy.error());
    request.proxy = std::move(*proxy);
  }
  // A private profile keeps no data, so it needs no identifier and no folder; otherwise an empty
  // identifier fails before any folder is resolved.
  if (!request.private_profile) {
    if (setup.identifier.empty())
      return webview_error(make_error("the web view has no application identifier"));
    request.environment.user_data_folder = resolve_data_folder(
        backend.application_data_folder(), spec.data_directory, setup.identifier);
    // resolve_data_folder may give none, and then no folder is made.
    if (request.environment.user_data_folder)
      if (auto made = create_data_folder(*request.environment.user_data_folder); !made)
        return webview_error(made.error());
  }
  const std::string language = backend.preferred_language();
  request.environment.language = language;
  request.settings = settings_for_engine(spec, engine);
  request.file_drops_to_shell = spec.drag_drop_enabled;
  request.focus = spec.focus;
  // A record that asks for no background throttling keeps its page running when minimised.
  request.quiet_while_minimised = spec.background_throttling != BackgroundThrottling::Disabled;
  request.hosted =
      HostedPage{setup.start_url, spec.title, offline_page_language(language), setup.label};
  // The handlers are put behind the access object while setup is still here; setup is moved into
  // the request only afterwards.
  request.access = std::make_shared<PageAccess>();
  put_handlers_behind(setup, request.access);
  request.setup = std::move(setup);
  return request;
}

}  // namespace

Expected<void> realise_window(WindowBackend& backend, WindowRegistry& windows,
                              const WindowSpec& spec, WebViewSetup setup, const WindowIcon& icon) {
  if (!backend.on_ui_thread())
    return make_error("not on the main thread");
  if (windows.contains(spec.label))
    return make_error("a window labelled " + spec.label + " exists");
  if (auto pixels = icon_pixels_bgra(icon); !pixels)
    return make_error("invalid window icon: " + pixels.error().message);
  std::optional<NativeWindow> owner;
  if (spec.parent) {
    owner = windows.find(*spec.parent);
    if (!owner)
      return make_error("the parent window " + *spec.parent + " does not exist");
  }

  auto made = backend.make_window(
      {spec.window_classname ? *spec.window_classname : std::string(kDefaultWindowClass),
       setup.identifier, owner});
  if (!made)
    return std::move(made).error();
  const NativeWindow window = *made;
  // Listed at once, before any field is applied; each later failure undoes both this entry and the
  // window.
  windows.add(spec.label, window);
  auto undo = [&](Error error) -> Expected<void> {
    windows.forget(window);
    backend.tear_down(window);
    return error;
  };
  for (const WindowFieldValue& field : window_fields(spec, icon))
    if (auto applied = backend.apply_field(window, field); !applied)
      return undo(std::move(applied).error());
  // The web view's own checks come with it, once the window is up: a missing runtime's dialog
  // shows in front of the window it concerns.
  if (!backend.runtime_available()) {
    backend.report_missing_runtime();
    return undo(make_error(std::string(kMissingRuntime)));
  }
  auto request = webview_request(backend, spec, std::move(setup));
  if (!request)
    return undo(std::move(request).error());
  // Made and WindowClosed both count as success; only an error is undone.
  auto webview = backend.make_webview(window, std::move(*request));
  if (!webview)
    return undo(webview_error(webview.error()));
  return {};
}

}  // namespace zorvik
