/*
 * Maps a path to a MIME type through a fixed, case-sensitive extension table, and picks a local
 * answer's type by sniffing the body first, with the table as fallback.
 */
#include "content/content_type.h"

#include <utility>

#include "common/text/mime_sniff.h"

namespace zorvik {

std::string_view mime_type_from_extension(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> by_extension[] = {
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"bin", "application/octet-stream"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  };
  // rfind searches the whole path, not just its last segment: "a.b/c" gives extension "b/c", which
  // misses and yields "text/html", as does "A.CSS".
  const auto dot = path.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
  for (const auto& [known, mime] : by_extension)
    if (known == extension)
      return mime;
  return "text/html";
}

std::string_view choose_content_type(std::span<const std::uint8_t> body, std::string_view path) {
  // An SVG path skips sniffing, so its type always comes from the table as "image/svg+xml".
  if (!path.ends_with(".svg"))
    if (auto sniffed = sniff_mime_type(body))
      return *sniffed;
  return mime_type_from_extension(path);
}

}  // namespace zorvik
