#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zorvik {

// The MIME type of a file's extension: the text after the last "." of the whole path (all of
// it when it holds no "."), compared case-sensitively; "text/html" for anything unknown.
std::string_view mime_type_from_extension(std::string_view path);

// The Content-Type of a local answer: the sniffed type of the body, unless the path ends with
// ".svg" or nothing matches, in which case the path's extension decides.
std::string_view choose_content_type(std::span<const std::uint8_t> body, std::string_view path);

}  // namespace zorvik
