/*
 * Finds request headers by name without regard to ASCII case and hands out a request body once,
 * from the lazy reader when one is set and otherwise from the stored bytes. It also renders
 * response headers, leaving out any header that would break the line format.
 */
#include "common/http/message.h"

#include <utility>

namespace zorvik {

bool is_well_formed_header(const HttpHeader& header) {
  auto breaks_line = [](char c) { return c == '\r' || c == '\n' || c == '\0'; };
  for (char c : header.name)
    if (breaks_line(c) || c == ':')
      return false;
  for (char c : header.value)
    if (breaks_line(c))
      return false;
  return !header.name.empty();
}

const std::string* HttpRequest::header(std::string_view name) const {
  for (const auto& h : headers)
    if (ascii_iequals(h.name, name))
      return &h.value;
  return nullptr;
}

BodyRead HttpRequest::take_body(std::size_t limit) {
  // std::exchange empties body_reader before the read, so a later call falls back to the stored
  // body.
  if (BodyReader reader = std::exchange(body_reader, nullptr))
    return reader(limit);
  if (body.size() > limit) {
    body.clear();
    return {BodyRead::Status::TooLarge, {}};
  }
  return {BodyRead::Status::Complete, std::move(body)};
}

std::string HttpResponse::header_block() const {
  std::string block;
  for (const auto& h : headers) {
    if (!is_well_formed_header(h))
      continue;
    block += h.name;
    block += ": ";
    block += h.value;
    block += '\n';
  }
  return block;
}

}  // namespace zorvik
