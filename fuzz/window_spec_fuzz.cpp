// Reads arbitrary bytes as the window JSON form: it must answer a record or an error, nothing else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "window/window_spec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto spec =
      zorvik::WindowSpec::from_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!spec.ok() && spec.error().message.empty())
    __builtin_trap();
  return 0;
}
