// Reads the corpus (JSON lines: an input string, or [input, base]) and writes, per line, the
// parse result in the field names of the WHATWG URL API, so a script can compare them.
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "common/url/url.h"
#include "url_fields.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: url_dump CORPUS\n";
    return 2;
  }
  std::ifstream corpus(argv[1]);
  std::string line;
  while (std::getline(corpus, line)) {
    if (line.empty())
      continue;
    auto entry = nlohmann::json::parse(line);
    std::string input = entry.is_array() ? entry[0].get<std::string>() : entry.get<std::string>();
    nlohmann::json result;
    std::optional<zorvik::Url> base;
    if (entry.is_array()) {
      auto parsed = zorvik::Url::parse(entry[1].get<std::string>());
      if (!parsed) {
        result["failure"] = "base: " + parsed.error().message;
        std::cout << result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        continue;
      }
      base = *parsed;
    }
    auto url = zorvik::Url::parse(input, base ? &*base : nullptr);
    if (url) {
      result = zorvik::testing::url_fields(*url);
      // The serialisation must be a fixed point.
      auto again = zorvik::Url::parse(url->href());
      result["reparse"] = again ? again->href() : "failure: " + again.error().message;
    } else {
      result["failure"] = url.error().message;
    }
    std::cout << result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  }
  return 0;
}
