// Download names from arbitrary suggested names: what is saved is a plain name of the folder,
// readable as it is, within the limit, and sanitising it again changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/system/fail_fast.h"
#include "common/text/invisible_characters.h"
#include "common/text/utf8.h"
#include "window/download_name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zorvik;
  const std::string_view suggested(reinterpret_cast<const char*>(data), size);
  const std::string name = sanitise_download_name(suggested);
  if (name.empty() || name.size() > kLongestDownloadName)
    fail_fast("a name that is empty or over the limit");
  if (name.front() == '.' || name.front() == ' ')
    fail_fast("a hidden name");
  auto code_points = decode_utf8_exactly(name);
  if (!code_points)
    fail_fast("a name that is not well-formed UTF-8");
  for (char32_t c : *code_points)
    if (c == U'/' || c == U'\\' || is_control_character(c) || is_format_character(c))
      fail_fast("a separator, control or format character in the name");
  if (sanitise_download_name(name) != name)
    fail_fast("sanitising a saved name changed it");
  const std::string numbered = numbered_download_name(name, 9999);
  if (numbered.find('/') != std::string::npos || numbered.size() > kLongestDownloadName + 7)
    fail_fast("a numbered name with a separator or over its limit");
  return 0;
}
