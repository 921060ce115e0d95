/*
 * Cleans a server-suggested download name one character at a time, then trims it to the byte
 * limit, keeping the extension when it is short. It also numbers later attempts and builds the
 * finished notice. extension_start is shared so that trimming, numbering and the notice agree on
 * where the extension begins.
 */
#include "window/download_name.h"

#include "common/text/ascii.h"
#include "common/text/invisible_characters.h"
#include "common/text/utf8.h"

namespace zorvik {
namespace {

// Where the extension starts: the last dot, unless it leads the name; the end without one.
std::size_t extension_start(std::string_view name) {
  std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden-file prefix, not an extension: ".bashrc" gives 7, the whole name.
  return dot == std::string_view::npos || dot == 0 ? name.size() : dot;
}

// The longest start of `text` of at most `bytes` that ends on a character boundary.
std::string_view cut_utf8(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes)
    return text;
  // Continuation bytes look like 10xxxxxx, so stepping back off them lands the cut on a lead byte,
  // and that byte is excluded.
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
    --bytes;  // not inside a UTF-8 sequence
  return text.substr(0, bytes);
}

}  // namespace

std::string sanitise_download_name(std::string_view suggested) {
  std::string name;
  for (char32_t c : decode_utf8_lossy(suggested)) {
    if (is_control_character(c) || is_format_character(c))
      continue;
    // This applies only while nothing has been kept yet, so a dot that follows a dropped control
    // character still counts as leading.
    if (name.empty() && (c == U'.' || c == U' '))
      continue;
    if (c == U'/' || c == U'\\')
      c = U'_';
    append_utf8(c, name);
  }
  if (name.size() > kLongestDownloadName) {
    const std::string_view whole = name;
    const std::size_t dot = extension_start(whole);
    const std::string_view extension = whole.substr(dot);
    // For example, a 250-byte name ending in ".pdf" has its stem cut to 196 bytes, and adding
    // ".pdf" back gives 200.
    if (extension.size() <= kLongestDownloadName / 2) {
      name = std::string(cut_utf8(whole.substr(0, dot), kLongestDownloadName - extension.size())) +
             std::string(extension);
    } else {
      name = std::string(cut_utf8(whole, kLongestDownloadName));
    }
  }
  return name.empty() ? "download" : name;
}

std::string numbered_download_name(std::string_view name, unsigned attempt) {
  if (attempt == 0)
    return std::string(name);
  const std::size_t dot = extension_start(name);
  return std::string(name.substr(0, dot)) + " (" + std::to_string(attempt) + ")" +
         std::string(name.substr(dot));
}

DownloadNotice finished_download_notice(std::string_view name) {
  DownloadNotice notice{"Download finished", std::string(name)};
  const std::string_view extension = name.substr(extension_start(name));
  if (ascii_iequals(extension, ".desktop"))
    notice.body += "\nA desktop launcher, saved as a plain file: it does not run when opened.";
  return notice;
}

}  // namespace zorvik
