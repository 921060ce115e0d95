#include "window/init_scripts.h"

namespace zorvik {

std::string main_frame_only(std::string_view script) {
  // `window` and `window.top` cannot be redefined by a page, and nothing of the page has run yet.
  std::string out = "if (window === window.top) {\n";
  out += script;
  out += "\n}\n";
  return out;
}

}  // namespace zorvik
