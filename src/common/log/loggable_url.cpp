/*
 * Cuts a URL down to what a log may carry. Every URL keeps its scheme. A URL with "//" also keeps
 * its host, port and path; any user info is dropped, and a query or fragment becomes "…".
 */
#include "common/log/log.h"
#include "common/text/ascii.h"

namespace zorvik {
namespace {

constexpr std::string_view kLeftOut = "\xE2\x80\xA6";  // …

bool is_scheme_character(char c) {
  return is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.';
}

}  // namespace

std::string loggable_url(std::string_view url) {
  std::size_t colon = 0;
  while (colon < url.size() && is_scheme_character(url[colon]))
    ++colon;
  // The scheme runs up to the first byte that is not a scheme character. It must be non-empty,
  // start with a letter and end at a colon, so neither "1http:x" nor "host" counts as a URL.
  if (colon == 0 || colon == url.size() || url[colon] != ':' || !is_ascii_alpha(url[0]))
    return "(not a URL)";
  const std::string_view scheme = url.substr(0, colon + 1);
  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//"))
    return std::string(scheme) + std::string(kLeftOut);

  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/\\?#"));
  rest.remove_prefix(authority.size());
  // rfind takes the last "@", so "a@b@host" keeps only "host".
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  const std::size_t end_of_path = rest.find_first_of("?#");
  const std::string_view path = rest.substr(0, end_of_path);

  std::string shown = std::string(scheme) + "//" + std::string(authority) + std::string(path);
  // Only the first "?" or "#" is shown: for the path "/p#x?y" the result ends in "/p#…".
  if (end_of_path != std::string_view::npos)
    shown += std::string(1, rest[end_of_path]) + std::string(kLeftOut);
  return shown;
}

}  // namespace zorvik
