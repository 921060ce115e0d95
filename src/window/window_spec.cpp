#include "window/window_spec.h"

namespace zorvik {

Expected<WindowSpec> WindowSpec::from_json(std::string_view) { return make_error("todo"); }

WindowSpec main_window_spec(Url address) {
  WindowSpec spec;
  spec.url = WebAddress::external(std::move(address));
  return spec;
}

}  // namespace zorvik
