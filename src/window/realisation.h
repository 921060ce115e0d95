#pragma once

#include "common/system/expected.h"
#include "window/webview_setup.h"
#include "window/window_backend.h"
#include "window/window_icon.h"
#include "window/window_registry.h"
#include "window/window_spec.h"

// Realising a window record, for every backend, in one order:
//   1. the checks that need no window: the UI thread, a label no open window has (the window
//      that has it lives on), the icon's pixels, the owner named by `parent`;
//   2. the window, listed under its label at once, then its fields (window/window_fields.h);
//   3. its web view: a web-view runtime (the missing-runtime dialog first, in front of the
//      window, when there is none), the web view's proxy and data folder (made when missing),
//      then the web view, whose handlers answer only while the page may reach the program.
// Any error after the window was made forgets and tears it down, so no window is left behind;
// the error is returned, and start-up ends through fail-fast with it. A window the user closes
// while its web view is being made is no error: it is gone, as a closed window is.
//
//   if (auto made = realise_window(backend, windows, spec, std::move(setup), icon); !made)
//     fail_fast("Failed to setup app: " + made.error().message);

namespace zorvik {

Expected<void> realise_window(WindowBackend& backend, WindowRegistry& windows,
                              const WindowSpec& spec, WebViewSetup setup, const WindowIcon& icon);

}  // namespace zorvik
