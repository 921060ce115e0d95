#pragma once

#include <windows.h>

#include <functional>

#include "platform/win32/webview2/com_object.h"
#include "platform/window_shell.h"

namespace zorvik::webview2 {

using FileDropListener = std::function<void(const FileDropEvent&)>;

// Takes file drops away from the page: revokes the drop targets the runtime registered on
// `host` and every window below it, and registers one of ours on each. Drags that carry files
// are reported to `listener` with positions in `host`'s client coordinates and answered with
// the copy effect; other drags are neither reported nor accepted. Needs OLE on this thread.
void take_over_file_drops(HWND host, FileDropListener listener);

// Undoes the registrations of take_over_file_drops on `host` and the windows below it.
void release_file_drops(HWND host);

}  // namespace zorvik::webview2
