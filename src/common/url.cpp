/*
 * Url::parse returns an error for every input, and scheme() is the only accessor that reads stored
 * state, taking the first scheme_end_ characters of href_; the other accessors return empty views,
 * no value, false or "null", as default_port returns no value.
 */
#include "common/url.h"

namespace zorvik {

Expected<Url> Url::parse(std::string_view, const Url*) {
  return make_error("URL parser missing");
}
std::string_view Url::scheme() const {
  return std::string_view(href_).substr(0, scheme_end_);
}
std::string_view Url::username() const {
  return {};
}
std::string_view Url::password() const {
  return {};
}
std::string_view Url::host() const {
  return {};
}
std::string_view Url::pathname() const {
  return {};
}
std::optional<std::string_view> Url::query() const {
  return std::nullopt;
}
std::optional<std::string_view> Url::fragment() const {
  return std::nullopt;
}
bool Url::is_special() const {
  return false;
}
std::string Url::origin() const {
  return "null";
}
std::optional<std::uint16_t> default_port(std::string_view) {
  return std::nullopt;
}

}  // namespace zorvik
