#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/http/message.h"
#include "platform/win32/webview2/com_object.h"
#include "platform/win32/webview2/ui_thread_poster.h"
#include "platform/win32/webview2/webview2_abi.h"

namespace zorvik::webview2 {

// Reads an intercepted request; empty when any part is unreadable (a failing call, text that is
// not well-formed UTF-16) or whose body is withheld: the runtime hands over no body stream for
// some bodies (binary ones among them), and a POST, PUT or PATCH without one cannot be told from
// one whose body was lost, so it is never handed on as empty. The body is left to the request's
// reader, which the handler calls on the UI thread or not at all; it reports a broken stream.
std::optional<HttpRequest> read_request(ICoreWebView2WebResourceRequest* request);

// The deferred requests of one web view that still wait for their answers; UI thread only.
class PendingRequests {
 public:
  struct Entry;
  // Completes every request still waiting with "503 Service Unavailable" and lets go of it:
  // after an engine process died, the runtime never completes them itself. Answers that come
  // later for them are dropped.
  void answer_all_unavailable();
  void add(const std::shared_ptr<Entry>& entry);

 private:
  std::vector<std::weak_ptr<Entry>> entries_;
};

// Answers one intercepted request through its deferral, on the UI thread, from whatever thread
// the handler answers on, and lists it in `pending` until then. Destroyed unanswered, it lets go
// of the request, which stays pending in the runtime.
ResponderPtr make_deferred_responder(UiThreadTarget ui, PendingRequests& pending,
                                     ComRef<ICoreWebView2Environment> environment,
                                     ComRef<ICoreWebView2WebResourceRequestedEventArgs> args,
                                     ComRef<ICoreWebView2Deferral> deferral);

}  // namespace zorvik::webview2
