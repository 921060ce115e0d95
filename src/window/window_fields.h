#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "window/window_icon.h"
#include "window/window_spec.h"

// The fields of a top-level window, as a backend applies them to a window it has just made: one
// list for every backend, in the order they are applied, with every decision between fields
// already taken (a position yields to centring, the maximize button needs a resizable window, a
// window is kept below others only when it is not kept above them). Each backend maps every
// field to its window system's call, or says in its mapping that the system has no form for it.
//
//   for (const WindowFieldValue& field : window_fields(spec, icon))
//     backend.apply_field(window, field);

namespace zorvik {

enum class WindowField {
  Title,                   // text
  Icon,                    // WindowIcon, its pixels already checked
  Decorations,             // flag: system frame and title bar
  Resizable,               // flag
  Minimizable,             // flag
  Maximizable,             // flag: the record's, and only for a resizable window
  Closable,                // flag
  Focusable,               // flag
  AlwaysOnTop,             // flag
  AlwaysOnBottom,          // flag: the record's, unless kept above
  SkipTaskbar,             // flag
  VisibleOnAllWorkspaces,  // flag
  ContentProtected,        // flag
  Theme,                   // Theme; only when the record names one
  Shadow,                  // flag; never for a full-screen window, which has no frame
  Transparent,             // flag; only when set
  BackgroundColor,         // Color; only when named and the window is not transparent
  Position,                // LogicalPosition; only with both coordinates and no centring
  InnerSize,               // LogicalSize of the client area
  MinSize,                 // SizeLimit; only when one of its sides is named
  MaxSize,                 // SizeLimit; likewise
  KeepInsideWorkArea,      // OverflowMargin; only when prevent_overflow asks for it
  Centre,                  // flag; only when set
  Fullscreen,              // flag; only when set
  Maximized,               // flag; only when set and not full screen
  Visibility,              // Showing, last: the window appears as the record says
};

struct LogicalSize {
  double width = 0;
  double height = 0;
};

// A size limit of which either side may be absent (no limit on that side).
struct SizeLimit {
  std::optional<double> width;
  std::optional<double> height;
};

struct Showing {
  bool visible = true;
  bool take_focus = true;  // focus and focusable both set
};

using WindowFieldData = std::variant<bool, std::string, WindowIcon, Theme, Color, LogicalPosition,
                                     LogicalSize, SizeLimit, OverflowMargin, Showing>;

struct WindowFieldValue {
  WindowField field;
  WindowFieldData value;

  template <class T>
  const T& as() const {
    return std::get<T>(value);
  }
};

// The fields of a window made from `spec`, in the order a backend applies them.
std::vector<WindowFieldValue> window_fields(const WindowSpec& spec, const WindowIcon& icon);

}  // namespace zorvik
