#pragma once

#include <windows.h>

#include <memory>

namespace zorvik {

// The window calls that only the desktop compositor and the capture path act on: display
// affinity and the DWM window attributes. Wine accepts them without any visible effect, so the
// shell makes them through this seam, and tests swap in one that records them. Every call runs
// on the UI thread; a missing system function reports failure (FALSE, E_NOTIMPL).
class WindowComposition {
 public:
  virtual ~WindowComposition() = default;
  // SetWindowDisplayAffinity.
  virtual BOOL set_display_affinity(HWND window, DWORD affinity) = 0;
  // DwmSetWindowAttribute.
  virtual HRESULT set_window_attribute(HWND window, DWORD attribute, const void* value,
                                       DWORD size) = 0;
  // DwmEnableBlurBehindWindow over an empty region: the compositor then honours the alpha of
  // what the window draws.
  virtual HRESULT blend_with_alpha(HWND window) = 0;
};

// The system's own calls, looked up in user32.dll and dwmapi.dll.
std::unique_ptr<WindowComposition> system_window_composition();

}  // namespace zorvik
