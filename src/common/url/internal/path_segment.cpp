/*
 * Recognises "." and ".." path segments, including their "%2e" spellings matched without regard to
 * case, so "%2E." counts as a double-dot segment.
 */
#include "common/url/internal/path_segment.h"

#include "common/text/ascii.h"

namespace zorvik {

bool is_single_dot_segment(std::string_view segment) {
  return segment == "." || ascii_iequals(segment, "%2e");
}

bool is_double_dot_segment(std::string_view segment) {
  return segment == ".." || ascii_iequals(segment, ".%2e") || ascii_iequals(segment, "%2e.") ||
         ascii_iequals(segment, "%2e%2e");
}

}  // namespace zorvik
