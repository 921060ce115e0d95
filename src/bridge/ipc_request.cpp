/*
 * Turns a custom-scheme POST into a BridgeCall, and turns outcomes into HTTP answers.
 * read_call_head takes the command from the URL path, then checks the content type, invoke key,
 * Origin, callback id and error id in that order, stopping at the first failure. complete_call
 * then reads the body as raw bytes or as JSON according to the content type. Every response
 * carries permissive CORS headers and exposes Orvane-Response, which tells the page whether the
 * body is a success or an error value.
 */
#include "bridge/ipc_request.h"

#include "bridge/header_values.h"
#include "bridge/json_text.h"
#include "common/text/media_type.h"
#include "common/text/utf8.h"
#include "common/url/percent_encoding.h"
#include "common/url/url.h"

namespace zorvik {

namespace {

std::string_view path_of(std::string_view url) {
  const std::size_t end = url.find_first_of("?#");
  if (end != std::string_view::npos)
    url = url.substr(0, end);
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos)
    return {};
  std::string_view rest = url.substr(colon + 1);
  if (rest.starts_with("//")) {
    const std::size_t slash = rest.find('/', 2);
    return slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  }
  return rest;
}

void add_cors_headers(HttpResponse& response) {
  response.headers.push_back({"Access-Control-Allow-Origin", "*"});
  response.headers.push_back({"Access-Control-Expose-Headers", "Orvane-Response"});
}

HttpResponse make_response(std::uint16_t status, std::string reason) {
  HttpResponse response;
  response.status = status;
  response.reason = std::move(reason);
  add_cors_headers(response);
  return response;
}

Bytes to_bytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// A header checked for presence and printability, with the texts of its two failures.
Expected<std::string_view> required_header(const HttpRequest& request, std::string_view name,
                                           std::string_view missing_text,
                                           std::string_view unprintable_text) {
  const std::string* value = request.header(name);
  if (!value)
    return make_error(std::string(missing_text));
  if (!is_printable_ascii(*value))
    return make_error(std::string(unprintable_text));
  return std::string_view(*value);
}

Expected<std::uint32_t> callback_header(const HttpRequest& request, std::string_view name,
                                        std::string_view label) {
  // With label "callback", an unprintable value fails as "Orvane callback header value must be a
  // string", and a non-decimal one as "... must be a numeric string".
  const std::string prefix = "Orvane " + std::string(label) + " header value must be a ";
  auto value =
      required_header(request, name, "missing " + std::string(name) + " header", prefix + "string");
  if (!value)
    return std::move(value).error();
  auto id = parse_u32_decimal(*value);
  if (!id)
    return make_error(prefix + "numeric string");
  return *id;
}

}  // namespace

std::string command_from_ipc_url(std::string_view url) {
  std::string_view path = path_of(url);
  if (!path.empty())
    path.remove_prefix(1);
  return utf8_lossy(percent_decode(path));
}

Expected<CallHead> read_call_head(HttpRequest& request) {
  CallHead head;
  BridgeCall& call = head.call;
  call.command = command_from_ipc_url(request.url);

  std::string essence = "application/octet-stream";
  // An absent or unprintable Content-Type leaves the body to be read as octet-stream. A present
  // one that fails to parse ends the call.
  if (const std::string* content_type = request.header("Content-Type");
      content_type && is_printable_ascii(*content_type)) {
    auto media_type = MediaType::parse(*content_type);
    if (!media_type)
      return make_error("unknown content type");
    // Only the essence is kept, so "application/json; charset=utf-8" matches "application/json" in
    // complete_call.
    essence = media_type->essence();
  }

  auto key = required_header(request, "Orvane-Invoke-Key", "missing Orvane-Invoke-Key header",
                             "Orvane invoke key header value must be a string");
  if (!key)
    return std::move(key).error();
  call.invoke_key = std::string(*key);

  auto origin = required_header(request, "Origin", "missing Origin header",
                                "Origin header value must be a string");
  if (!origin)
    return std::move(origin).error();
  auto origin_url = Url::parse(*origin);
  if (!origin_url)
    return make_error("Origin header is not a valid URL");
  // The caller URL is the Origin re-serialised by the URL parser, not the header's raw text.
  call.caller_url = origin_url->href();

  auto callback = callback_header(request, "Orvane-Callback", "callback");
  if (!callback)
    return std::move(callback).error();
  call.callback_id = *callback;
  auto error = callback_header(request, "Orvane-Error", "error");
  if (!error)
    return std::move(error).error();
  call.error_id = *error;

  head.body_type = std::move(essence);
  // Moved last, after every check has read the headers it needs. The request's headers cannot be
  // relied on afterwards.
  call.headers = std::move(request.headers);
  return head;
}

Expected<BridgeCall> complete_call(CallHead head, std::vector<std::uint8_t> body) {
  BridgeCall& call = head.call;
  if (head.body_type == "application/octet-stream") {
    call.body = std::move(body);
  } else if (head.body_type == "application/json") {
    // An empty JSON body stands for an empty object rather than a parse error.
    if (body.empty()) {
      call.body = Json::object();
    } else {
      try {
        call.body = Json::parse(body.begin(), body.end());
      } catch (const Json::exception& e) {
        return make_error(e.what());
      }
    }
  } else {
    // Any other media type, such as text/plain, fails here even though its headers passed.
    return make_error("content type " + head.body_type + " is not implemented");
  }
  return std::move(call);
}

Expected<BridgeCall> build_bridge_call(HttpRequest request) {
  auto head = read_call_head(request);
  if (!head)
    return std::move(head).error();
  return complete_call(std::move(*head), std::move(request.body));
}

HttpResponse ipc_preflight_response() {
  HttpResponse response = make_response(200, "OK");
  response.headers.push_back({"Access-Control-Allow-Headers", "*"});
  return response;
}

HttpResponse ipc_method_not_allowed_response() {
  HttpResponse response = make_response(405, "Method Not Allowed");
  response.headers.push_back({"Content-Type", "text/plain"});
  response.body = to_bytes("only POST and OPTIONS are allowed");
  return response;
}

HttpResponse ipc_failure_response(std::string text) {
  HttpResponse response = make_response(500, "Internal Server Error");
  response.headers.push_back({"Content-Type", "text/plain"});
  response.body = to_bytes(text);
  return response;
}

HttpResponse ipc_body_too_large_response() {
  HttpResponse response = make_response(413, "Content Too Large");
  response.headers.push_back({"Content-Type", "text/plain"});
  response.body = to_bytes("request body exceeds " + std::to_string(kMaxCallBodyBytes) + " bytes");
  return response;
}

HttpResponse ipc_reply_response(const CallReply& reply) {
  HttpResponse response = make_response(200, "OK");
  switch (reply.kind) {
    case CallReply::Kind::JsonSuccess:
      response.headers.push_back({"Content-Type", "application/json"});
      response.headers.push_back({"Orvane-Response", "ok"});
      response.body = to_bytes(reply.json);
      break;
    case CallReply::Kind::BytesSuccess:
      response.headers.push_back({"Content-Type", "application/octet-stream"});
      response.headers.push_back({"Orvane-Response", "ok"});
      response.body = reply.bytes;
      break;
    case CallReply::Kind::Error:
      response.headers.push_back({"Content-Type", "application/json"});
      response.headers.push_back({"Orvane-Response", "error"});
      // An error value goes out with status 200; only Orvane-Response "error" marks it as a
      // failure.
      response.body = to_bytes(error_reply_text(reply.error));
      break;
  }
  return response;
}

}  // namespace zorvik
