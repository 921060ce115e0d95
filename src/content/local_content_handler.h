#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/http/message.h"
#include "common/system/worker_pool.h"
#include "content/asset_table.h"
#include "window/webview_setup.h"

namespace zorvik {

// The path a local request asks for: query and fragment dropped; empty unless the URL text is
// under "orvane://localhost"; one trailing "/" removed; percent-decoded ("%" and two hex digits
// only) and read as UTF-8 with U+FFFD for invalid bytes; "index.html" when empty; one leading
// "/" removed.
std::string extract_local_path(std::string_view url);

// A file found in the table: the key that hit and its decoded bytes.
struct ResolvedAsset {
  std::string key;
  std::vector<std::uint8_t> bytes;
};

// First hit of: the path's key, with ".html", with "/index.html", then the key of "index.html".
// A stream that does not decode counts as a miss for its attempt.
std::optional<ResolvedAsset> resolve_asset(const AssetTable& table, std::string_view path);

// The complete answer to one request URL (as the handler sees it, "orvane://localhost/...").
HttpResponse answer_local_request(const AssetTable& table, std::string_view window_origin,
                                  std::string_view url);

// The failure answer: 500, "text/plain", the text as body.
HttpResponse local_failure_response(std::string_view window_origin, std::string_view text);

// Answers requests under the local origin. handle() only queues one task on the pool; the task
// reads the URL (method, headers and body do not matter), builds the answer and hands it to the
// responder. The table and the pool must outlive every request handed to the handler.
class LocalContentHandler final : public SchemeHandler {
 public:
  LocalContentHandler(const AssetTable& table, std::string window_origin, WorkerPool& pool);

  void handle(HttpRequest request, ResponderPtr responder) override;

  const std::string& window_origin() const { return *window_origin_; }

 private:
  const AssetTable& table_;
  // Shared with queued tasks, which may outlive the handler.
  std::shared_ptr<const std::string> window_origin_;
  WorkerPool& pool_;
};

// The local origin's registration for one web view: scheme "orvane" with a handler whose
// window origin comes from the web view's start address.
SchemeRegistration register_local_scheme(const AssetTable& table, std::string_view start_url,
                                         bool use_https_scheme, WorkerPool& pool);

// Adds the local origin's registration to a web view's setup, for its start address, unless the
// setup already holds a handler of the program's own under the scheme name. True when added.
bool add_local_scheme(WebViewSetup& setup, const AssetTable& table, bool use_https_scheme,
                      WorkerPool& pool);

}  // namespace zorvik
