// What the log makes of text it did not write: a URL from a page (loggable_url) and any text on
// a line (format_log_line). Neither may let a query, a fragment or a second line through.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/log/internal/log_line.h"
#include "common/log/log.h"
#include "common/system/fail_fast.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zorvik;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const std::string shown = loggable_url(input);
  const std::size_t cut = shown.find_first_of("?#");
  if (cut != std::string::npos && shown.substr(cut + 1) != "\xE2\x80\xA6")
    fail_fast("a query or fragment reached the log");
  if (const std::size_t slashes = shown.find("://"); slashes != std::string::npos) {
    const std::size_t host = slashes + 3;
    const std::string authority = shown.substr(host, shown.find_first_of("/\\?#", host) - host);
    if (authority.find('@') != std::string::npos)
      fail_fast("a user name or password reached the log");
  }
  if (shown.size() > input.size() + 3 && shown != "(not a URL)")
    fail_fast("the URL grew");

  for (std::size_t capacity : {std::size_t{64}, kLogLineBytes}) {
    std::string line(capacity, '\0');
    line.resize(format_log_line(line, 1'709'164'800'123, "worker", input));
    if (line.size() > capacity || line.empty() || line.back() != '\n' ||
        line.find('\n') != line.size() - 1)
      fail_fast("not one line within its bound");
  }
  return 0;
}
