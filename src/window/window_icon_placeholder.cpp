#include "window/window_icon.h"

namespace zorvik {

// Stands in until the icon is generated at build time.
WindowIcon default_window_icon() {
  return {};
}

}  // namespace zorvik
