#pragma once

#include <string_view>

namespace zorvik {

// Path segments that the URL Standard resolves away: ".", "..", and their "%2e" spellings.
bool is_single_dot_segment(std::string_view segment);
bool is_double_dot_segment(std::string_view segment);

}  // namespace zorvik
