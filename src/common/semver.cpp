/*
 * SemanticVersion's parsing and printing: parse returns an error for any text, and to_string
 * returns an empty string.
 */
#include "common/semver.h"

namespace zorvik {

Expected<SemanticVersion> SemanticVersion::parse(std::string_view) {
  return make_error("semantic version parser missing");
}

std::string SemanticVersion::to_string() const {
  return {};
}

}  // namespace zorvik
