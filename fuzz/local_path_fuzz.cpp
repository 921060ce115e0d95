// Path extraction and the key rule on arbitrary URL text, then the whole answer: every request
// under the local origin must get the page.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/system/fail_fast.h"
#include "common/text/utf8.h"
#include "content/asset_key.h"
#include "content/asset_table.h"
#include "content/local_content_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zorvik;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The input is tried both bare and under the local origin, so extraction sees both relative and
  // absolute text.
  const std::string url = "orvane://localhost" + std::string(input);

  for (std::string_view text : {input, std::string_view(url)}) {
    const std::string path = extract_local_path(text);
    if (utf8_lossy(path) != path)
      fail_fast("path is not well-formed UTF-8");
    // All three candidate forms must give a key that is non-empty, has no doubled separator and,
    // except for "/", no trailing separator.
    for (const std::string& candidate : {path, path + ".html", path + "/index.html"}) {
      const std::string key = asset_key(candidate);
      if (key.empty())
        fail_fast("empty key");
      // The search starts at offset 2, so only pairs from the third character onward are checked.
      if (key.find("//", 2) != std::string::npos)
        fail_fast("doubled separator in key");
      if (key != "/" && key.ends_with('/'))
        fail_fast("key ends with a separator");
    }
  }

  // With the "null" origin, every URL under the local origin must still get a 200 and a non-empty
  // body.
  const HttpResponse response = answer_local_request(compiled_asset_table(), "null", url);
  if (response.status != 200 || response.body.empty())
    fail_fast("the page was not served");
  return 0;
}
