/*
 * Serves the compiled asset table under the local scheme: handle queues a task on the worker pool,
 * and the task turns the URL into a path, tries key candidates in the table, and builds a 200
 * answer or a 500 failure, both carrying the window origin as Access-Control-Allow-Origin.
 * OneAnswer travels inside the task so each request gets exactly one response, even when the task
 * never runs. The registration helpers bind a handler, with its window origin, into a web view's
 * setup.
 */
#include "content/local_content_handler.h"

#include <utility>

#include "common/text/utf8.h"
#include "common/url/percent_encoding.h"
#include "content/asset_key.h"
#include "content/content_type.h"
#include "content/local_origin.h"

namespace zorvik {
namespace {

constexpr std::string_view local_host_prefix = "orvane://localhost";

std::vector<std::uint8_t> to_bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// Hands exactly one answer to the responder: a task that is dropped unrun (the pool refused it
// or discarded it at shutdown) still answers, with the failure response.
class OneAnswer {
 public:
  OneAnswer(ResponderPtr responder, std::shared_ptr<const std::string> window_origin)
      : responder_(std::move(responder)), window_origin_(std::move(window_origin)) {}
  OneAnswer(OneAnswer&&) = default;
  OneAnswer& operator=(OneAnswer&&) = delete;
  ~OneAnswer() {
    if (responder_)
      responder_->respond(local_failure_response(*window_origin_, "request dropped unanswered"));
  }

  // responder_ is cleared before responding, so the destructor sends nothing more; answer must be
  // called at most once.
  void answer(HttpResponse response) {
    std::exchange(responder_, nullptr)->respond(std::move(response));
  }
  const std::string& window_origin() const { return *window_origin_; }

 private:
  ResponderPtr responder_;
  std::shared_ptr<const std::string> window_origin_;
};

}  // namespace

std::string extract_local_path(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  std::string_view path;
  // A URL not under the prefix leaves the path empty, which becomes "index.html" below.
  if (url.starts_with(local_host_prefix))
    path = url.substr(local_host_prefix.size());
  if (path.ends_with('/'))
    path.remove_suffix(1);
  std::string decoded = utf8_lossy(percent_decode(path));
  if (decoded.empty())
    return "index.html";
  // Only one slash is removed: "//x" stays "/x".
  if (decoded.front() == '/')
    decoded.erase(0, 1);
  return decoded;
}

std::optional<ResolvedAsset> resolve_asset(const AssetTable& table, std::string_view path) {
  const std::string base(path);
  // For "docs" the keys tried are "/docs", "/docs.html", "/docs/index.html" and "/index.html".
  for (std::string candidate :
       {base, base + ".html", base + "/index.html", std::string("index.html")}) {
    std::string key = asset_key(candidate);
    if (auto bytes = table.get(key))
      return ResolvedAsset{std::move(key), std::move(*bytes)};
  }
  return std::nullopt;
}

HttpResponse local_failure_response(std::string_view window_origin, std::string_view text) {
  HttpResponse response;
  response.status = 500;
  response.reason = "Internal Server Error";
  response.headers = {{"Content-Type", "text/plain"},
                      {"Access-Control-Allow-Origin", std::string(window_origin)}};
  response.body = to_bytes(text);
  return response;
}

HttpResponse answer_local_request(const AssetTable& table, std::string_view window_origin,
                                  std::string_view url) {
  const std::string path = extract_local_path(url);
  auto asset = resolve_asset(table, path);
  if (!asset)
    return local_failure_response(window_origin, "asset not found: " + path);

  HttpResponse response;
  response.status = 200;
  response.reason = "OK";
  // HTML bodies go through utf8_lossy, so invalid bytes reach the page as U+FFFD; other files pass
  // unchanged.
  if (asset->key.ends_with(".html"))
    response.body = to_bytes(utf8_lossy(
        std::string_view(reinterpret_cast<const char*>(asset->bytes.data()), asset->bytes.size())));
  else
    response.body = std::move(asset->bytes);
  // The type comes from the requested path, not the matched key: "docs" served from "/docs.html"
  // falls back, when sniffing finds nothing, to the extension "docs", which is unknown and gives
  // "text/html".
  response.headers = {{"Access-Control-Allow-Origin", std::string(window_origin)},
                      {"Content-Type", std::string(choose_content_type(response.body, path))}};
  return response;
}

LocalContentHandler::LocalContentHandler(const AssetTable& table, std::string window_origin,
                                         WorkerPool& pool)
    : table_(table),
      window_origin_(std::make_shared<const std::string>(std::move(window_origin))),
      pool_(pool) {}

void LocalContentHandler::handle(HttpRequest request, ResponderPtr responder) {
  // A refused task is destroyed at once, and its OneAnswer answers with the failure response.
  pool_.submit([table = &table_, url = std::move(request.url),
                reply = OneAnswer(std::move(responder), window_origin_)]() mutable {
    reply.answer(answer_local_request(*table, reply.window_origin(), url));
  });
}

SchemeRegistration register_local_scheme(const AssetTable& table, std::string_view start_url,
                                         bool use_https_scheme, WorkerPool& pool) {
  return {std::string(local_scheme_name),
          std::make_shared<LocalContentHandler>(
              table, compute_window_origin(start_url, use_https_scheme), pool)};
}

bool add_local_scheme(WebViewSetup& setup, const AssetTable& table, bool use_https_scheme,
                      WorkerPool& pool) {
  // A setup that already has a registration under the scheme name is left unchanged.
  for (const auto& registration : setup.schemes)
    if (registration.scheme == local_scheme_name)
      return false;
  // The window origin is computed from the setup's own start address.
  setup.schemes.push_back(register_local_scheme(table, setup.start_url, use_https_scheme, pool));
  return true;
}

}  // namespace zorvik
