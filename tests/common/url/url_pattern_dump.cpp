// Reads the pattern corpus (JSON lines: {"pattern": constructor string, "urls": [...]}) and
// writes, per line, the canonical components or the error, and whether each URL matches (null
// for a URL that does not parse), so a script can compare them.
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "common/url/url_pattern.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: url_pattern_dump CORPUS\n";
    return 2;
  }
  static constexpr const char* kNames[] = {"protocol", "username", "password", "hostname",
                                           "port",     "pathname", "search",   "hash"};
  std::ifstream corpus(argv[1]);
  std::string line;
  while (std::getline(corpus, line)) {
    if (line.empty())
      continue;
    const auto entry = nlohmann::json::parse(line);
    nlohmann::json result;
    auto pattern = zorvik::UrlPattern::parse(entry["pattern"].get<std::string>());
    if (!pattern) {
      result["error"] = pattern.error().message;
    } else {
      for (std::size_t c = 0; c < zorvik::UrlPattern::kComponentCount; ++c)
        result[kNames[c]] = pattern->component_text(static_cast<zorvik::UrlPattern::Component>(c));
      result["matches"] = nlohmann::json::array();
      for (const auto& text : entry.value("urls", nlohmann::json::array())) {
        auto url = zorvik::Url::parse(text.get<std::string>());
        result["matches"].push_back(url ? nlohmann::json(pattern->matches(*url))
                                        : nlohmann::json());
      }
    }
    std::cout << result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  }
  return 0;
}
