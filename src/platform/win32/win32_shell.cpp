#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/system/fail_fast.h"
#include "common/system/user_folders.h"
#include "dpi_awareness.h"
#include "missing_runtime_dialog.h"
#include "platform/platform_shell.h"
#include "system_settings.h"
#include "webview_factory.h"
#include "win32_entries.h"
#include "win32_shell.h"
#include "win32_text.h"
#include "window/icon_pixels.h"

namespace zorvik {
namespace {

constexpr wchar_t kMessageWindowClass[] = L"Orvane Event Target";
constexpr UINT kReadyMessage = WM_APP + 1;
constexpr double kLogicalDpi = 96.0;

// Display affinity and DWM window attributes, by their documented values.
constexpr DWORD kAffinityExcludeFromCapture = 0x11;  // Windows 10 2004 and later
constexpr DWORD kAffinityMonitor = 0x01;             // earlier systems: shown black when captured
constexpr DWORD kAttributeNonClientRenderingPolicy = 2;
constexpr DWORD kNonClientRenderingDisabled = 1;
constexpr DWORD kNonClientRenderingEnabled = 2;
constexpr DWORD kAttributeDarkMode = 20;            // DWMWA_USE_IMMERSIVE_DARK_MODE
constexpr DWORD kAttributeDarkModeBefore20H1 = 19;  // its number before Windows 10 20H1

// WebView2 serves the program's schemes as hosts under http, takes its proxy in the runtime's
// command line and has a form for every setting of the list; a private profile it has, but this
// program never asks for one, so a record's `incognito` keeps its data folder.
const WebEngineFacts kWebView2{
    SchemeAddressing::HostUnderHttp, ProxyForm::BrowserArgument, {}, false, "windows",
};

using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

// The outer size of a window whose client area is `width` x `height` physical pixels.
SIZE outer_size(LONG width, LONG height, DWORD style, DWORD ex_style, unsigned dpi) {
  RECT rect{0, 0, width, height};
  auto adjust =
      find_system_function<AdjustWindowRectExForDpiFn>(L"user32.dll", "AdjustWindowRectExForDpi");
  if (!adjust || !adjust(&rect, style, FALSE, ex_style, dpi))
    AdjustWindowRectEx(&rect, style, FALSE, ex_style);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

LONG to_physical(double logical, unsigned dpi) {
  return static_cast<LONG>(logical * dpi / kLogicalDpi + 0.5);
}

// A 32-bit icon from BGRA pixels (alpha carried in the colour bitmap).
HICON create_icon(const std::vector<std::uint8_t>& bgra, std::uint32_t width,
                  std::uint32_t height) {
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(width);
  header.bV5Height = -static_cast<LONG>(height);  // rows top to bottom
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                    &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!colour)
    return nullptr;
  std::memcpy(bits, bgra.data(), bgra.size());
  HBITMAP mask = CreateBitmap(static_cast<int>(width), static_cast<int>(height), 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour;
  info.hbmMask = mask;
  HICON icon = mask ? CreateIconIndirect(&info) : nullptr;
  DeleteObject(colour);
  if (mask)
    DeleteObject(mask);
  return icon;
}

// Keeps `rect` inside `work` shrunk by `margin` (physical pixels): the size first, then the
// position.
RECT keep_inside(RECT rect, const RECT& work, SIZE margin) {
  const LONG width =
      std::max<LONG>(1, std::min<LONG>(rect.right - rect.left, work.right - work.left - margin.cx));
  const LONG height =
      std::max<LONG>(1, std::min<LONG>(rect.bottom - rect.top, work.bottom - work.top - margin.cy));
  const LONG left = std::clamp<LONG>(rect.left, work.left, std::max(work.left, work.right - width));
  const LONG top = std::clamp<LONG>(rect.top, work.top, std::max(work.top, work.bottom - height));
  return {left, top, left + width, top + height};
}

}  // namespace

// What a top-level window keeps for its window procedure and for the fields still to come.
struct ShellWindow {
  Win32Shell* shell = nullptr;
  HWND handle = nullptr;
  HICON icon = nullptr;
  HBRUSH background = nullptr;  // the record's background colour, when it has one
  std::optional<double> min_width, min_height, max_width, max_height;
  bool decorations = true, resizable = true, minimizable = true, maximizable = true;
  bool closable = true, fullscreen = false, maximized = false, transparent = false;
  bool positioned = false;
  std::optional<Theme> theme;  // the record's; without one the title bar follows the app mode
  // The window as it was before the page showed an element full screen; set while it does.
  struct Placement {
    WINDOWPLACEMENT placement;
    LONG_PTR style, ex_style;
  };
  std::optional<Placement> before_page_full_screen;

  DWORD style() const {
    DWORD style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    if (fullscreen)
      return style | WS_POPUP;  // no frame: the client area is the whole monitor
    if (decorations) {
      style |= WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
      if (minimizable)
        style |= WS_MINIMIZEBOX;
      if (maximizable)
        style |= WS_MAXIMIZEBOX;
    } else {
      style |= WS_POPUP;
    }
    if (resizable)
      style |= WS_THICKFRAME;
    return style;
  }
  DWORD ex_style() const { return static_cast<DWORD>(GetWindowLongPtrW(handle, GWL_EXSTYLE)); }

  // The monitor the window opens on: where its position put it, otherwise the primary one.
  HMONITOR monitor() const {
    return positioned ? MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST)
                      : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  }
  MONITORINFO monitor_info() const {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor(), &info);
    return info;
  }
  void restyle() {
    const DWORD visible = static_cast<DWORD>(GetWindowLongPtrW(handle, GWL_STYLE)) & WS_VISIBLE;
    SetWindowLongPtrW(handle, GWL_STYLE, static_cast<LONG_PTR>(style() | visible));
    SetWindowPos(handle, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void set_ex_style(DWORD bit, bool on) {
    const DWORD ex = on ? ex_style() | bit : ex_style() & ~bit;
    SetWindowLongPtrW(handle, GWL_EXSTYLE, static_cast<LONG_PTR>(ex));
  }
  void place(const RECT& rect) {
    SetWindowPos(handle, nullptr, rect.left, rect.top, rect.right - rect.left,
                 rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RECT rect() const {
    RECT rect{};
    GetWindowRect(handle, &rect);
    return rect;
  }
};

Win32Shell::Win32Shell(std::unique_ptr<WindowComposition> composition)
    : instance_(GetModuleHandleW(nullptr)),
      composition_(std::move(composition)),
      webviews_(create_webview_factory()) {}

Win32Shell::~Win32Shell() {
  for (auto& [handle, window] : windows_) {
    SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
    release(*window);
  }
  if (message_window_)
    DestroyWindow(message_window_);
}

Expected<void> Win32Shell::create_event_loop() {
  ui_thread_ = GetCurrentThreadId();
  declare_dpi_awareness();
  WNDCLASSEXW target{};
  target.cbSize = sizeof target;
  target.hInstance = instance_;
  target.lpszClassName = kMessageWindowClass;
  if (!register_window_class<message_procedure>(target))
    return make_error("cannot register the event target: " + system_error_text(GetLastError()));
  message_window_ = CreateWindowExW(0, kMessageWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                    nullptr, instance_, this);
  if (!message_window_)
    return make_error("cannot create the event target: " + system_error_text(GetLastError()));
  // Fixed for the whole run: a runtime installed later is noticed at the next start.
  runtime_ = webviews_->available_runtime();
  // Closed by the Restart Manager (an installer, a runtime update), the program is started
  // again afterwards. Not after a crash or a hang: a restart would only repeat it.
  RegisterApplicationRestart(L"", RESTART_NO_CRASH | RESTART_NO_HANG);
  return {};
}

const WebEngineFacts& Win32Shell::engine_facts() const {
  return kWebView2;
}

std::string Win32Shell::engine_description() const {
  if (!message_window_)
    return "WebView2 runtime: not looked for";
  return runtime_ ? "WebView2 runtime " + *runtime_ : "WebView2 runtime: none found";
}

std::int32_t Win32Shell::run_loop() {
  PostMessageW(message_window_, kReadyMessage, 0, 0);
  MSG message;
  BOOL got;
  while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
    if (got == -1)
      fail_fast("the event loop failed: " + system_error_text(GetLastError()));
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<std::int32_t>(message.wParam);
}

void Win32Shell::quit_loop(std::int32_t status) {
  PostQuitMessage(status);
}

bool Win32Shell::on_ui_thread() const {
  return ui_thread_ && GetCurrentThreadId() == ui_thread_;
}

bool Win32Shell::runtime_available() const {
  return runtime_.has_value();
}

std::optional<std::string> Win32Shell::application_data_folder() const {
  return local_application_data_folder();
}

std::string Win32Shell::preferred_language() const {
  return user_interface_language();
}

void Win32Shell::report_missing_runtime() {
  show_missing_runtime_dialog();
}

Expected<NativeWindow> Win32Shell::make_window(const WindowIdentity& identity) {
  const std::wstring class_name = widen(identity.class_name);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.hInstance = instance_;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = class_name.c_str();
  if (!register_window_class<window_procedure>(window_class))
    return make_error("cannot register the window class: " + system_error_text(GetLastError()));

  auto window = std::make_unique<ShellWindow>();
  window->shell = this;
  HWND owner = identity.owner ? static_cast<HWND>(identity.owner->handle) : nullptr;
  HWND handle =
      CreateWindowExW(0, class_name.c_str(), L"", window->style(), CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, instance_, window.get());
  if (!handle)
    return make_error("cannot create the window: " + system_error_text(GetLastError()));
  windows_[handle] = std::move(window);
  return NativeWindow{handle};
}

Expected<void> Win32Shell::apply_field(NativeWindow native, const WindowFieldValue& field) {
  const HWND handle = static_cast<HWND>(native.handle);
  ShellWindow& window = *windows_.at(handle);
  using F = WindowField;
  switch (field.field) {
    case F::Title:
      SetWindowTextW(handle, widen(field.as<std::string>()).c_str());
      break;
    case F::Icon: {
      const WindowIcon& icon = field.as<WindowIcon>();
      auto bgra = icon_pixels_bgra(icon);
      if (!bgra)
        return make_error("invalid window icon: " + bgra.error().message);
      window.icon = create_icon(*bgra, icon.width, icon.height);
      if (window.icon) {
        SendMessageW(handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(window.icon));
        SendMessageW(handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(window.icon));
      }
      break;
    }
    case F::Decorations:
      window.decorations = field.as<bool>();
      window.restyle();
      break;
    case F::Resizable:
      window.resizable = field.as<bool>();
      window.restyle();
      break;
    case F::Minimizable:
      window.minimizable = field.as<bool>();
      window.restyle();
      break;
    case F::Maximizable:
      window.maximizable = field.as<bool>();
      window.restyle();
      break;
    case F::Closable:
      window.closable = field.as<bool>();
      if (!window.closable)
        DeleteMenu(GetSystemMenu(handle, FALSE), SC_CLOSE, MF_BYCOMMAND);  // greys the close box
      break;
    case F::Focusable:
      window.set_ex_style(WS_EX_NOACTIVATE, !field.as<bool>());
      break;
    case F::AlwaysOnTop:
      if (field.as<bool>())
        SetWindowPos(handle, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      break;
    case F::SkipTaskbar:
      window.set_ex_style(WS_EX_TOOLWINDOW, field.as<bool>());
      break;
    case F::AlwaysOnBottom:          // Windows keeps no window below the others
    case F::VisibleOnAllWorkspaces:  // a window is on every virtual desktop only by the shell's
                                     // hand
      break;
    case F::ContentProtected:
      if (field.as<bool>() &&
          !composition_->set_display_affinity(handle, kAffinityExcludeFromCapture))
        composition_->set_display_affinity(handle, kAffinityMonitor);
      break;
    case F::Theme:
      window.theme = field.as<Theme>();
      set_dark_title_bar(handle, *window.theme == Theme::Dark);
      break;
    case F::Shadow: {
      // A framed window has the compositor's shadow unless its frame rendering is turned off; a
      // frameless one gets it only when that rendering is turned on.
      const bool shadow = field.as<bool>();
      if (!shadow || !window.decorations) {
        const DWORD policy = shadow ? kNonClientRenderingEnabled : kNonClientRenderingDisabled;
        composition_->set_window_attribute(handle, kAttributeNonClientRenderingPolicy, &policy,
                                           sizeof policy);
      }
      break;
    }
    case F::Transparent:
      window.transparent = true;
      composition_->blend_with_alpha(handle);
      break;
    case F::BackgroundColor: {
      const Color& colour = field.as<Color>();
      window.background = CreateSolidBrush(RGB(colour.red, colour.green, colour.blue));
      break;
    }
    case F::Position: {
      // Placed in the primary monitor's scale; sized later in the scale of the monitor that
      // holds the place.
      const auto& at = field.as<LogicalPosition>();
      const unsigned dpi = monitor_dpi(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
      window.positioned = true;
      SetWindowPos(handle, nullptr, to_physical(at.x, dpi), to_physical(at.y, dpi), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      break;
    }
    case F::InnerSize: {
      const auto& size = field.as<LogicalSize>();
      const unsigned dpi = monitor_dpi(window.monitor());
      const SIZE outer = outer_size(to_physical(size.width, dpi), to_physical(size.height, dpi),
                                    window.style(), window.ex_style(), dpi);
      SetWindowPos(handle, nullptr, 0, 0, outer.cx, outer.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      break;
    }
    case F::MinSize:
      window.min_width = field.as<SizeLimit>().width;
      window.min_height = field.as<SizeLimit>().height;
      break;
    case F::MaxSize:
      window.max_width = field.as<SizeLimit>().width;
      window.max_height = field.as<SizeLimit>().height;
      break;
    case F::KeepInsideWorkArea: {
      const auto& margin = field.as<OverflowMargin>();
      const unsigned dpi = monitor_dpi(window.monitor());
      const SIZE margin_px{to_physical(margin.width, dpi), to_physical(margin.height, dpi)};
      window.place(keep_inside(window.rect(), window.monitor_info().rcWork, margin_px));
      break;
    }
    case F::Centre: {
      const RECT work = window.monitor_info().rcWork;
      const RECT rect = window.rect();
      const LONG width = rect.right - rect.left, height = rect.bottom - rect.top;
      const LONG left = work.left + (work.right - work.left - width) / 2;
      const LONG top = work.top + (work.bottom - work.top - height) / 2;
      window.place({left, top, left + width, top + height});
      break;
    }
    case F::Fullscreen:
      window.fullscreen = true;
      window.restyle();
      window.place(window.monitor_info().rcMonitor);
      break;
    case F::Maximized:
      window.maximized = true;
      break;
    case F::Visibility: {
      // Before the window first shows: a record without a theme follows the user's app mode.
      if (!window.theme)
        set_dark_title_bar(handle, apps_use_dark_theme());
      const auto& showing = field.as<Showing>();
      if (!showing.visible)
        break;
      ShowWindow(handle,
                 window.maximized ? SW_SHOWMAXIMIZED : (showing.take_focus ? SW_SHOW : SW_SHOWNA));
      UpdateWindow(handle);
      if (showing.take_focus)
        SetForegroundWindow(handle);
      break;
    }
  }
  return {};
}

Expected<WebViewMade> Win32Shell::make_webview(NativeWindow native, WebViewRequest request) {
  WebViewEvents events;
  events.file_drop = [this, native](const FileDropEvent& drop) { file_drop(native, drop); };
  events.page_loaded = [this, native] { page_loaded(native); };
  events.page_full_screen = [this, native](bool on) {
    show_page_full_screen(static_cast<HWND>(native.handle), on);
  };
  return webviews_->create(static_cast<HWND>(native.handle), std::move(request), std::move(events));
}

void Win32Shell::tear_down(NativeWindow native) {
  DestroyWindow(static_cast<HWND>(native.handle));
}

void Win32Shell::set_dark_title_bar(HWND handle, bool dark) {
  const BOOL value = dark ? TRUE : FALSE;
  if (FAILED(composition_->set_window_attribute(handle, kAttributeDarkMode, &value, sizeof value)))
    composition_->set_window_attribute(handle, kAttributeDarkModeBefore20H1, &value, sizeof value);
}

// Without its frame and over the whole monitor it is on, as the page asked; then back to exactly
// where and how it was, maximised included. A window the record made full screen stays so.
void Win32Shell::show_page_full_screen(HWND handle, bool on) {
  auto found = windows_.find(handle);
  if (found == windows_.end())
    return;
  ShellWindow& window = *found->second;
  if (on) {
    if (window.fullscreen || window.before_page_full_screen)
      return;
    ShellWindow::Placement before{};
    before.placement.length = sizeof before.placement;
    if (!GetWindowPlacement(handle, &before.placement))
      return;
    before.style = GetWindowLongPtrW(handle, GWL_STYLE);
    before.ex_style = GetWindowLongPtrW(handle, GWL_EXSTYLE);
    window.before_page_full_screen = before;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST), &monitor);
    constexpr LONG_PTR kFrame =
        WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    constexpr LONG_PTR kEdges =
        WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE | WS_EX_STATICEDGE;
    // Not maximised while full screen: a maximised window is the system's to size.
    SetWindowLongPtrW(handle, GWL_STYLE, (before.style & ~(kFrame | WS_MAXIMIZE)) | WS_POPUP);
    SetWindowLongPtrW(handle, GWL_EXSTYLE, before.ex_style & ~kEdges);
    const RECT& area = monitor.rcMonitor;
    SetWindowPos(handle, HWND_TOP, area.left, area.top, area.right - area.left,
                 area.bottom - area.top, SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    return;
  }
  if (!window.before_page_full_screen)
    return;
  ShellWindow::Placement before = *std::exchange(window.before_page_full_screen, std::nullopt);
  // The frame first, then the placement, which maximises a window that was: the system sizes it
  // for the monitor and keeps where it goes when restored.
  const LONG_PTR minimised = GetWindowLongPtrW(handle, GWL_STYLE) & WS_MINIMIZE;
  SetWindowLongPtrW(handle, GWL_STYLE, (before.style & ~WS_MAXIMIZE) | minimised);
  SetWindowLongPtrW(handle, GWL_EXSTYLE, before.ex_style);
  SetWindowPos(handle, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER |
                   SWP_NOACTIVATE);
  if (minimised) {
    // Left while minimised: it stays so, and comes back as it was.
    if (before.placement.showCmd == SW_SHOWMAXIMIZED)
      before.placement.flags |= WPF_RESTORETOMAXIMIZED;
    before.placement.showCmd = SW_SHOWMINNOACTIVE;
  }
  SetWindowPlacement(handle, &before.placement);
}

void Win32Shell::release(ShellWindow& window) {
  if (window.icon)
    DestroyIcon(window.icon);
  if (window.background)
    DeleteObject(window.background);
  window.icon = nullptr;
  window.background = nullptr;
}

void Win32Shell::on_destroyed(HWND handle) {
  auto found = windows_.find(handle);
  if (found == windows_.end())
    return;
  release(*found->second);
  windows_.erase(found);
  destroyed(NativeWindow{handle});
}

void Win32Shell::apply_size_limits(ShellWindow& window, MINMAXINFO& limits) {
  const unsigned dpi = window_dpi(window.handle);
  auto limit = [&](const std::optional<double>& w, const std::optional<double>& h, POINT& out) {
    if (!w && !h)
      return;
    SIZE outer = outer_size(to_physical(w.value_or(0), dpi), to_physical(h.value_or(0), dpi),
                            window.style(), window.ex_style(), dpi);
    if (w)
      out.x = outer.cx;
    if (h)
      out.y = outer.cy;
  };
  limit(window.min_width, window.min_height, limits.ptMinTrackSize);
  limit(window.max_width, window.max_height, limits.ptMaxTrackSize);
}

LRESULT Win32Shell::window_procedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* window =
        static_cast<ShellWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    window->handle = handle;
    SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  }
  auto* window = reinterpret_cast<ShellWindow*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
  if (!window)
    return DefWindowProcW(handle, message, wparam, lparam);
  switch (message) {
    case WM_GETMINMAXINFO:
      // The record's limits are the frame's: an element shown full screen has the monitor.
      if (!window->before_page_full_screen)
        apply_size_limits(*window, *reinterpret_cast<MINMAXINFO*>(lparam));
      return 0;
    case WM_SETTINGCHANGE:
      // The user switched applications between light and dark.
      if (!window->theme && lparam &&
          lstrcmpiW(reinterpret_cast<LPCWSTR>(lparam), L"ImmersiveColorSet") == 0)
        window->shell->set_dark_title_bar(handle, apps_use_dark_theme());
      return DefWindowProcW(handle, message, wparam, lparam);
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(handle, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_ERASEBKGND:
      if (window->transparent)
        return 1;  // nothing drawn: the compositor shows what lies behind
      if (window->background) {
        RECT area{};
        GetClientRect(handle, &area);
        FillRect(reinterpret_cast<HDC>(wparam), &area, window->background);
        return 1;
      }
      return DefWindowProcW(handle, message, wparam, lparam);
    case WM_SYSCOMMAND:
      // Alt+F4 and the taskbar's close ask through the system menu's command.
      if ((wparam & 0xFFF0) == SC_CLOSE && !window->closable)
        return 0;
      return DefWindowProcW(handle, message, wparam, lparam);
    case WM_QUERYENDSESSION:
      return TRUE;  // nothing to save: the session, or the Restart Manager, may close us
    case WM_ENDSESSION:
      // Logging off, shutting down, or the Restart Manager freeing our files: closed the way
      // the user closes it, before the system goes on.
      if (wparam)
        return window_procedure(handle, WM_CLOSE, 0, 0);
      return 0;
    case WM_CLOSE:
      window->shell->close_requested(NativeWindow{handle});
      DestroyWindow(handle);
      return 0;
    case WM_NCDESTROY: {
      SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
      LRESULT result = DefWindowProcW(handle, message, wparam, lparam);
      window->shell->on_destroyed(handle);  // `window` is gone from here on
      return result;
    }
    default:
      return DefWindowProcW(handle, message, wparam, lparam);
  }
}

LRESULT Win32Shell::message_procedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE)
    SetWindowLongPtrW(
        handle, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
  auto* shell = reinterpret_cast<Win32Shell*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
  if (message == kReadyMessage && shell) {
    shell->deliver_ready();
    return 0;
  }
  return DefWindowProcW(handle, message, wparam, lparam);
}

std::unique_ptr<WindowShell> create_win32_shell(std::unique_ptr<WindowComposition> composition) {
  return std::make_unique<Win32Shell>(std::move(composition));
}

std::unique_ptr<WindowShell> create_platform_shell() {
  return create_win32_shell(system_window_composition());
}

}  // namespace zorvik
