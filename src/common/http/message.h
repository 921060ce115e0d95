#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

struct HttpHeader {
  std::string name;
  std::string value;
};

// A request intercepted by a web view for one of the program's own schemes.
struct HttpRequest {
  std::string method;
  std::string url;
  std::vector<HttpHeader> headers;
  std::vector<std::uint8_t> body;

  // First header of that name, compared without regard to ASCII case.
  const std::string* header(std::string_view name) const;
};

struct HttpResponse {
  std::uint16_t status = 200;
  std::string reason;
  std::vector<HttpHeader> headers;
  std::vector<std::uint8_t> body;

  // One line per header, "name: value", each ended by a line feed. A header that
  // is_well_formed_header refuses is left out: a line break in it would start a header of its own.
  std::string header_block() const;
};

// Completes one intercepted request. respond() is called at most once, from any thread; the
// backend carries the answer to the web view's own thread. Destroying a responder that was
// never called leaves the request unanswered.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void respond(HttpResponse response) = 0;
};
using ResponderPtr = std::unique_ptr<Responder>;

// Answers requests of one custom scheme. handle() is called on the UI thread and may answer
// later from another thread through the responder.
class SchemeHandler {
 public:
  virtual ~SchemeHandler() = default;
  virtual void handle(HttpRequest request, ResponderPtr responder) = 0;
};

bool ascii_iequals(std::string_view a, std::string_view b);

// False for a header that cannot travel as one line: an empty name, or a CR, LF or NUL anywhere,
// or a colon in the name.
bool is_well_formed_header(const HttpHeader& header);

}  // namespace zorvik
