/*
 * Supplies the system's own WindowComposition: each call looks up its user32.dll or dwmapi.dll
 * function by name at the moment it is made, forwards the arguments, and returns FALSE or
 * E_NOTIMPL when the system lacks that function. Only system_window_composition hands the class
 * out.
 */
#include "window_composition.h"

#include "win32_text.h"

namespace zorvik {
namespace {

// DWM_BLURBEHIND, as dwmapi.dll reads it.
struct BlurBehind {
  DWORD flags;
  BOOL enable;
  HRGN region;
  BOOL transition_on_maximized;
};
// Bits of flags naming which fields the call reads; the pair used here covers enable and region,
// leaving transition_on_maximized unflagged.
constexpr DWORD kBlurBehindEnable = 0x1;
constexpr DWORD kBlurBehindRegion = 0x2;

using SetDisplayAffinityFn = BOOL(WINAPI*)(HWND, DWORD);
using SetWindowAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
using EnableBlurBehindFn = HRESULT(WINAPI*)(HWND, const BlurBehind*);

class SystemComposition final : public WindowComposition {
 public:
  BOOL set_display_affinity(HWND window, DWORD affinity) override {
    auto call =
        find_system_function<SetDisplayAffinityFn>(L"user32.dll", "SetWindowDisplayAffinity");
    return call ? call(window, affinity) : FALSE;
  }
  HRESULT set_window_attribute(HWND window, DWORD attribute, const void* value,
                               DWORD size) override {
    auto call = find_system_function<SetWindowAttributeFn>(L"dwmapi.dll", "DwmSetWindowAttribute");
    return call ? call(window, attribute, value, size) : E_NOTIMPL;
  }
  HRESULT blend_with_alpha(HWND window) override {
    auto call =
        find_system_function<EnableBlurBehindFn>(L"dwmapi.dll", "DwmEnableBlurBehindWindow");
    if (!call)
      return E_NOTIMPL;
    // A rectangle from 0,0 to -1,-1 has no area, so nothing is blurred; the region is deleted
    // after the call whatever its result.
    HRGN nothing = CreateRectRgn(0, 0, -1, -1);
    BlurBehind blur{kBlurBehindEnable | kBlurBehindRegion, TRUE, nothing, FALSE};
    HRESULT result = call(window, &blur);
    if (nothing)
      DeleteObject(nothing);
    return result;
  }
};

}  // namespace

std::unique_ptr<WindowComposition> system_window_composition() {
  return std::make_unique<SystemComposition>();
}

}  // namespace zorvik
