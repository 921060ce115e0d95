#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/ascii.h"

namespace zorvik {

struct HttpHeader {
  std::string name;
  std::string value;
};

// What reading a request's body gave.
struct BodyRead {
  enum class Status {
    Complete,    // `bytes` is the whole body
    TooLarge,    // the body is longer than the limit; what was read is dropped
    Unreadable,  // the web view's stream failed
  };
  Status status = Status::Complete;
  std::vector<std::uint8_t> bytes;
};

// Reads a body that the backend has left unread, on the UI thread, while the handler runs. It
// keeps at most `limit` bytes and stops reading at the first byte past them, so a large body
// costs no more than `limit` + 1 bytes of memory and reading.
using BodyReader = std::function<BodyRead(std::size_t limit)>;

// A request intercepted by a web view for one of the program's own schemes.
struct HttpRequest {
  std::string method;
  std::string url;
  std::vector<HttpHeader> headers;
  std::vector<std::uint8_t> body;  // the body, when `body_reader` is empty
  // Set by a backend that reads the body only when a handler asks for it: a handler may decide
  // from the headers alone and never pay for the body.
  BodyReader body_reader;

  // First header of that name, compared without regard to ASCII case.
  const std::string* header(std::string_view name) const;

  // The body, read now if the backend left it unread; TooLarge when it is longer than `limit`.
  // Reads at most once: the reader is used up, and the body is moved out.
  BodyRead take_body(std::size_t limit);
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

// False for a header that cannot travel as one line: an empty name, or a CR, LF or NUL anywhere,
// or a colon in the name.
bool is_well_formed_header(const HttpHeader& header);

}  // namespace zorvik
