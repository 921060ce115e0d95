#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/system/expected.h"

namespace zorvik {

// A media type parsed by the WHATWG MIME Sniffing Standard's "parse a MIME type".
struct MediaType {
  std::string type;                                             // lower case
  std::string subtype;                                          // lower case
  std::vector<std::pair<std::string, std::string>> parameters;  // names lower case, first wins

  static Expected<MediaType> parse(std::string_view text);

  std::string essence() const { return type + '/' + subtype; }
  std::optional<std::string_view> parameter(std::string_view name) const;
};

}  // namespace zorvik
