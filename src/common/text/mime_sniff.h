#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zorvik {

// The MIME type that a body's first bytes announce, or absent. Published signatures of non-text
// formats are tried first, then the text rules: HTML (the WHATWG MIME Sniffing Standard's rule),
// XML and shell script.
std::optional<std::string_view> sniff_mime_type(std::span<const std::uint8_t> body);

// The WHATWG HTML rule alone: after leading whitespace, a tag from the standard's list compared
// without regard to ASCII case and followed by a space or ">".
bool sniffs_as_html(std::span<const std::uint8_t> body);

}  // namespace zorvik
