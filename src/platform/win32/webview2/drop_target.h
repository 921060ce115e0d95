#pragma once

#include <windows.h>
// After windows.h: IDropTarget.
#include <ole2.h>

#include <functional>
#include <vector>

#include "platform/win32/webview2/com_object.h"
#include "platform/window_shell.h"

namespace zorvik::webview2 {

using FileDropListener = std::function<void(const FileDropEvent&)>;

// `root` and every window below it, whichever process owns them: the windows a takeover of
// `root` looks at.
std::vector<HWND> window_and_descendants(HWND root);

// Takes file drops away from the page: the drop targets the runtime registered on `host` and the
// windows below it are revoked and one of ours is registered on each. A window of another process
// is never revoked from here; registering ours there may be refused. Drags that carry files are
// reported to `listener` with positions in `host`'s client coordinates and answered with the copy
// effect; other drags are neither reported nor accepted. Needs OLE on this thread; UI thread only.
//
// The runtime makes windows of its own later (a new renderer, a recovered browser), each with a
// drop target of its own: take_over() is meant to be called again whenever they may have
// changed, and only windows not yet taken over are touched.
class FileDropTakeover {
 public:
  FileDropTakeover(HWND host, FileDropListener listener);
  ~FileDropTakeover();  // release()
  FileDropTakeover(const FileDropTakeover&) = delete;
  FileDropTakeover& operator=(const FileDropTakeover&) = delete;

  // Registers ours on every window below `host` (and `host` itself) not yet taken over.
  // Returns S_OK, or the first failure of RegisterDragDrop: that window (and only it) stays
  // with whatever target it had, and the next call tries it again.
  HRESULT take_over();

  // Whether ours sits on `window` now.
  bool holds(HWND window) const;

  // Revokes ours from the windows that still exist.
  void release();

 private:
  HWND host_;
  ComRef<IDropTarget> target_;
  std::vector<HWND> taken_;
};

}  // namespace zorvik::webview2
