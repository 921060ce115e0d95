#pragma once

#include <string>
#include <string_view>

namespace zorvik {

// Unicode Normalization Form C (UAX #15), with Unicode 16.0 data.
std::u32string to_nfc(std::u32string_view text);

// The canonical combining class of a code point.
unsigned combining_class(char32_t c);

}  // namespace zorvik
