#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/http/message.h"
#include "platform/win32/webview2/com_object.h"
#include "platform/win32/webview2/ui_thread_poster.h"
#include "platform/win32/webview2/webview2_abi.h"

namespace zorvik::webview2 {

// The URL prefix under which the web view reaches one of the program's schemes:
// "http://<scheme>." ("https://" with the secure local scheme).
std::string scheme_prefix(const std::string& scheme, bool https);

// Every occurrence of `prefix` replaced by "<scheme>://", so that
// "http://orvane.localhost/a" reaches the handler as "orvane://localhost/a".
std::string rewrite_to_scheme(std::string url, const std::string& prefix,
                              const std::string& scheme);

// Reads an intercepted request; empty when any part is unreadable (a failing call, text that is
// not well-formed UTF-16). The body is left to the request's reader, which the handler calls on
// the UI thread or not at all; it reports a broken stream.
std::optional<HttpRequest> read_request(ICoreWebView2WebResourceRequest* request);

// Answers one intercepted request through its deferral, on the UI thread, from whatever thread
// the handler answers on. Destroyed unanswered, it leaves the request pending.
ResponderPtr make_deferred_responder(UiThreadTarget ui,
                                     ComRef<ICoreWebView2Environment> environment,
                                     ComRef<ICoreWebView2WebResourceRequestedEventArgs> args,
                                     ComRef<ICoreWebView2Deferral> deferral);

}  // namespace zorvik::webview2
