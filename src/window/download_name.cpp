#include "window/download_name.h"

#include "common/text/ascii.h"

namespace zorvik {

std::string sanitise_download_name(std::string_view suggested) {
  constexpr std::size_t kLongest = 200;
  std::string name;
  for (char c : suggested) {
    if (is_ascii_control(c))
      continue;
    if (name.empty() && (c == '.' || c == ' '))
      continue;
    name += (c == '/' || c == '\\') ? '_' : c;
  }
  if (name.size() > kLongest) {
    std::size_t cut = kLongest;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
      --cut;  // not inside a UTF-8 sequence
    name.resize(cut);
  }
  return name.empty() ? "download" : name;
}

std::string numbered_download_name(std::string_view name, unsigned attempt) {
  if (attempt == 0)
    return std::string(name);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0)
    dot = name.size();
  return std::string(name.substr(0, dot)) + " (" + std::to_string(attempt) + ")" +
         std::string(name.substr(dot));
}

}  // namespace zorvik
