#include <windows.h>
// After windows.h, which it builds on.
#include <objbase.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "common/system/exception_guard.h"
#include "common/system/fail_fast.h"
#include "dpi_awareness.h"
#include "missing_runtime_dialog.h"
#include "platform/module_registry.h"
#include "platform/platform_shell.h"
#include "system_settings.h"
#include "webview_factory.h"
#include "win32_shell.h"
#include "win32_text.h"
#include "window/data_folder.h"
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

DWORD window_style(const WindowSpec& spec) {
  DWORD style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  if (spec.fullscreen)
    return style | WS_POPUP;  // no frame: the client area is the whole monitor
  if (spec.decorations) {
    style |= WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    if (spec.minimizable)
      style |= WS_MINIMIZEBOX;
    if (spec.maximizable && spec.resizable)
      style |= WS_MAXIMIZEBOX;
  } else {
    style |= WS_POPUP;
  }
  if (spec.resizable)
    style |= WS_THICKFRAME;
  return style;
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

class Win32Shell;

// What a top-level window keeps for its window procedure.
struct ShellWindow {
  Win32Shell* shell = nullptr;
  std::string label;
  HWND handle = nullptr;
  HICON icon = nullptr;
  std::optional<double> min_width, min_height, max_width, max_height;
  DWORD style = 0, ex_style = 0;
  bool closable = true;
  bool transparent = false;
  HBRUSH background = nullptr;  // the record's background colour, when it has one
};

// The margin that prevent_overflow keeps free, in logical pixels; none when it is off.
std::optional<OverflowMargin> overflow_margin(const WindowSpec& spec) {
  if (!spec.prevent_overflow)
    return std::nullopt;
  if (const bool* flag = std::get_if<bool>(&*spec.prevent_overflow))
    return *flag ? std::optional<OverflowMargin>(OverflowMargin{}) : std::nullopt;
  return std::get<OverflowMargin>(*spec.prevent_overflow);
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

class Win32Shell final : public WindowShell {
 public:
  explicit Win32Shell(std::unique_ptr<WindowComposition> composition)
      : instance_(GetModuleHandleW(nullptr)),
        composition_(std::move(composition)),
        webviews_(create_webview_factory()) {}

  ~Win32Shell() override {
    for (auto& [label, window] : windows_) {
      if (window->icon)
        DestroyIcon(window->icon);
      if (window->background)
        DeleteObject(window->background);
    }
    if (message_window_)
      DestroyWindow(message_window_);
  }

  Expected<void> create_event_loop() override {
    ui_thread_ = GetCurrentThreadId();
    declare_dpi_awareness();
    WNDCLASSEXW target{};
    target.cbSize = sizeof target;
    target.lpfnWndProc = &Win32Shell::message_procedure;
    target.hInstance = instance_;
    target.lpszClassName = kMessageWindowClass;
    if (!RegisterClassExW(&target) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      return make_error("cannot register the event target: " + system_error_text(GetLastError()));
    message_window_ = CreateWindowExW(0, kMessageWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                      nullptr, instance_, this);
    if (!message_window_)
      return make_error("cannot create the event target: " + system_error_text(GetLastError()));
    // Fixed for the whole run: a runtime installed later is noticed at the next start.
    runtime_installed_ = webviews_->runtime_available();
    // Closed by the Restart Manager (an installer, a runtime update), the program is started
    // again afterwards. Not after a crash or a hang: a restart would only repeat it.
    RegisterApplicationRestart(L"", RESTART_NO_CRASH | RESTART_NO_HANG);
    return {};
  }

  Expected<void> register_module(Module module) override { return modules_.add(std::move(module)); }
  std::vector<const Module*> modules() const override { return modules_.list(); }
  const Module* find_module(std::string_view name) const override { return modules_.find(name); }

  std::int32_t run(ShellEventHandler& handler) override {
    handler_ = &handler;
    PostMessageW(message_window_, kReadyMessage, 0, 0);
    MSG message;
    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
      if (got == -1)
        fail_fast("the event loop failed: " + system_error_text(GetLastError()));
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    handler.on_exit();
    handler_ = nullptr;
    return static_cast<std::int32_t>(message.wParam);
  }

  Expected<void> create_window(const WindowSpec& spec, WebViewSetup setup,
                               const WindowIcon& icon) override {
    if (GetCurrentThreadId() != ui_thread_)
      return make_error("not on the main thread");
    auto pixels = icon_pixels_bgra(icon);
    if (!pixels)
      return make_error("invalid window icon: " + pixels.error().message);
    auto created = create_top_level(spec, *pixels, icon);
    if (!created)
      return std::move(created).error();
    ShellWindow& window = **created;

    if (!runtime_installed_) {
      show_missing_runtime_dialog();
      return make_error(
          "runtime error: Could not find the webview runtime, make sure it is installed");
    }
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com))
      return make_error("failed to create webview: WebView2 error: " + system_error_text(com));
    WebViewEnvironmentOptions options;
    auto arguments = browser_arguments(spec);
    if (!arguments)
      return std::move(arguments).error();
    options.browser_arguments = std::move(*arguments);
    options.language = user_interface_language();
    if (!setup.identifier.empty())
      options.user_data_folder = resolve_data_folder(local_application_data_folder(),
                                                     spec.data_directory, setup.identifier);
    if (options.user_data_folder)
      if (auto made = create_data_folder(*options.user_data_folder); !made)
        return made;
    auto report_drop = [this, label = spec.label](const FileDropEvent& drop) {
      if (handler_)
        handler_->on_window_event(WindowEvent{WindowEvent::Kind::FileDrop, label, drop});
    };
    return webviews_->create(window.handle, spec, std::move(setup), options, report_drop);
  }

  std::size_t window_count() const override { return windows_.size(); }

 private:
  Expected<ShellWindow*> create_top_level(const WindowSpec& spec,
                                          const std::vector<std::uint8_t>& bgra,
                                          const WindowIcon& icon) {
    const std::wstring class_name =
        widen(spec.window_classname ? *spec.window_classname : std::string(kDefaultWindowClass));
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = &Win32Shell::window_procedure;
    window_class.hInstance = instance_;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = class_name.c_str();
    if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      return make_error("cannot register the window class: " + system_error_text(GetLastError()));

    auto window = std::make_unique<ShellWindow>();
    window->shell = this;
    window->label = spec.label;
    window->min_width = spec.min_width;
    window->min_height = spec.min_height;
    window->max_width = spec.max_width;
    window->max_height = spec.max_height;
    window->style = window_style(spec);
    window->ex_style = spec.always_on_top ? WS_EX_TOPMOST : 0;
    if (spec.skip_taskbar)
      window->ex_style |= WS_EX_TOOLWINDOW;
    if (!spec.focusable)
      window->ex_style |= WS_EX_NOACTIVATE;
    window->closable = spec.closable;
    window->transparent = spec.transparent;
    if (spec.background_color && !spec.transparent)
      window->background = CreateSolidBrush(RGB(
          spec.background_color->red, spec.background_color->green, spec.background_color->blue));

    // Sized and placed in the monitor's scale: the primary one unless a position says otherwise.
    const bool positioned = spec.x && spec.y;
    POINT anchor{0, 0};
    HMONITOR monitor = MonitorFromPoint(anchor, MONITOR_DEFAULTTOPRIMARY);
    unsigned dpi = monitor_dpi(monitor);
    if (positioned) {
      anchor = {to_physical(*spec.x, dpi), to_physical(*spec.y, dpi)};
      monitor = MonitorFromPoint(anchor, MONITOR_DEFAULTTONEAREST);
      dpi = monitor_dpi(monitor);
    }
    SIZE outer = outer_size(to_physical(spec.width, dpi), to_physical(spec.height, dpi),
                            window->style, window->ex_style, dpi);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    const RECT& work = info.rcWork;
    const auto margin = overflow_margin(spec);
    const SIZE margin_px =
        margin ? SIZE{to_physical(margin->width, dpi), to_physical(margin->height, dpi)}
               : SIZE{0, 0};
    if (margin) {
      RECT kept = keep_inside({work.left, work.top, work.left + outer.cx, work.top + outer.cy},
                              work, margin_px);
      outer = {kept.right - kept.left, kept.bottom - kept.top};
    }
    // Centring comes after the position, so it wins over one.
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
    if (spec.fullscreen) {
      const RECT& whole = info.rcMonitor;
      x = whole.left;
      y = whole.top;
      outer = {whole.right - whole.left, whole.bottom - whole.top};
    } else if (spec.center) {
      x = work.left + (work.right - work.left - outer.cx) / 2;
      y = work.top + (work.bottom - work.top - outer.cy) / 2;
    } else if (positioned) {
      x = anchor.x;
      y = anchor.y;
    }

    ShellWindow* raw = window.get();
    HWND handle =
        CreateWindowExW(window->ex_style, class_name.c_str(), widen(spec.title).c_str(),
                        window->style, x, y, outer.cx, outer.cy, nullptr, nullptr, instance_, raw);
    if (!handle) {
      const DWORD error = GetLastError();
      if (window->background)
        DeleteObject(window->background);
      return make_error("cannot create the window: " + system_error_text(error));
    }
    if (margin && !spec.fullscreen) {
      // The system chose the place of an unpositioned window; it too must stay inside.
      RECT placed{};
      GetWindowRect(handle, &placed);
      RECT kept = keep_inside(placed, work, margin_px);
      if (!EqualRect(&kept, &placed))
        SetWindowPos(handle, nullptr, kept.left, kept.top, kept.right - kept.left,
                     kept.bottom - kept.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    apply_window_attributes(handle, spec);
    raw->icon = create_icon(bgra, icon.width, icon.height);
    if (raw->icon) {
      SendMessageW(handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(raw->icon));
      SendMessageW(handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(raw->icon));
    }
    windows_[spec.label] = std::move(window);
    if (spec.visible) {
      const bool take_focus = spec.focus && spec.focusable;
      const bool maximize = spec.maximized && !spec.fullscreen;
      ShowWindow(handle, maximize ? SW_SHOWMAXIMIZED : (take_focus ? SW_SHOW : SW_SHOWNA));
      UpdateWindow(handle);
      if (take_focus)
        SetForegroundWindow(handle);
    }
    return raw;
  }

  // The record's fields whose Windows form is a call on the created window.
  void apply_window_attributes(HWND handle, const WindowSpec& spec) {
    if (!spec.closable)
      DeleteMenu(GetSystemMenu(handle, FALSE), SC_CLOSE, MF_BYCOMMAND);  // greys the close box
    if (spec.content_protected &&
        !composition_->set_display_affinity(handle, kAffinityExcludeFromCapture))
      composition_->set_display_affinity(handle, kAffinityMonitor);
    if (spec.theme) {
      const BOOL dark = *spec.theme == Theme::Dark ? TRUE : FALSE;
      if (FAILED(
              composition_->set_window_attribute(handle, kAttributeDarkMode, &dark, sizeof dark)))
        composition_->set_window_attribute(handle, kAttributeDarkModeBefore20H1, &dark,
                                           sizeof dark);
    }
    // A framed window has the compositor's shadow unless its frame rendering is turned off; a
    // frameless one gets it only when that rendering is turned on.
    // A full-screen window has no frame to shadow.
    if (!spec.fullscreen && (!spec.shadow || !spec.decorations)) {
      const DWORD policy = spec.shadow ? kNonClientRenderingEnabled : kNonClientRenderingDisabled;
      composition_->set_window_attribute(handle, kAttributeNonClientRenderingPolicy, &policy,
                                         sizeof policy);
    }
    if (spec.transparent)
      composition_->blend_with_alpha(handle);
  }

  void on_destroyed(ShellWindow& window) {
    if (window.icon)
      DestroyIcon(window.icon);
    if (window.background)
      DeleteObject(window.background);
    std::string label = window.label;
    windows_.erase(label);  // `window` is gone from here on
    if (!handler_)
      return;
    handler_->on_window_event(WindowEvent{WindowEvent::Kind::Destroyed, label, {}});
    if (windows_.empty() && !handler_->on_exit_requested(std::nullopt))
      PostQuitMessage(0);
  }

  static void apply_size_limits(ShellWindow& window, MINMAXINFO& limits) {
    const unsigned dpi = window_dpi(window.handle);
    auto limit = [&](const std::optional<double>& w, const std::optional<double>& h, POINT& out) {
      if (!w && !h)
        return;
      SIZE outer = outer_size(to_physical(w.value_or(0), dpi), to_physical(h.value_or(0), dpi),
                              window.style, window.ex_style, dpi);
      if (w)
        out.x = outer.cx;
      if (h)
        out.y = outer.cy;
    };
    limit(window.min_width, window.min_height, limits.ptMinTrackSize);
    limit(window.max_width, window.max_height, limits.ptMaxTrackSize);
  }

  // The system calls in from its own frames: nothing may unwind into them.
  static LRESULT CALLBACK window_procedure(HWND handle, UINT message, WPARAM wparam,
                                           LPARAM lparam) {
    return run_guarded([&] { return window_message(handle, message, wparam, lparam); });
  }

  static LRESULT CALLBACK message_procedure(HWND handle, UINT message, WPARAM wparam,
                                            LPARAM lparam) {
    return run_guarded([&] { return loop_message(handle, message, wparam, lparam); });
  }

  static LRESULT window_message(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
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
        apply_size_limits(*window, *reinterpret_cast<MINMAXINFO*>(lparam));
        return 0;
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
          return window_message(handle, WM_CLOSE, 0, 0);
        return 0;
      case WM_CLOSE:
        if (window->shell->handler_)
          window->shell->handler_->on_window_event(
              WindowEvent{WindowEvent::Kind::CloseRequested, window->label, {}});
        DestroyWindow(handle);
        return 0;
      case WM_NCDESTROY: {
        SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
        LRESULT result = DefWindowProcW(handle, message, wparam, lparam);
        window->shell->on_destroyed(*window);
        return result;
      }
      default:
        return DefWindowProcW(handle, message, wparam, lparam);
    }
  }

  static LRESULT loop_message(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE)
      SetWindowLongPtrW(
          handle, GWLP_USERDATA,
          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
    auto* shell = reinterpret_cast<Win32Shell*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
    if (message == kReadyMessage && shell && shell->handler_) {
      shell->handler_->on_ready();
      return 0;
    }
    return DefWindowProcW(handle, message, wparam, lparam);
  }

  HINSTANCE instance_;
  DWORD ui_thread_ = 0;
  HWND message_window_ = nullptr;
  bool runtime_installed_ = false;
  std::unique_ptr<WindowComposition> composition_;
  ModuleRegistry modules_;
  std::map<std::string, std::unique_ptr<ShellWindow>> windows_;
  ShellEventHandler* handler_ = nullptr;
  std::unique_ptr<WebViewFactory> webviews_;
};

}  // namespace

std::unique_ptr<WindowShell> create_win32_shell(std::unique_ptr<WindowComposition> composition) {
  return std::make_unique<Win32Shell>(std::move(composition));
}

std::unique_ptr<WindowShell> create_platform_shell() {
  return create_win32_shell(system_window_composition());
}

}  // namespace zorvik
