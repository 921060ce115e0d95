// Requests to the program's schemes, posted messages and new-window requests, from the runtime's
// events to the handlers of the web view's setup (new windows, unless the setup takes them, to
// the page-request policy, as are iframes' navigations and the runtime's launches of other
// schemes); and the reply scripts back.
#include <objbase.h>

#include "common/system/windows_text.h"
#include "content/local_origin.h"
#include "platform/win32/webview2/handler_types.h"
#include "platform/win32/webview2/host_core.h"
#include "platform/win32/webview2/hresult_text.h"
#include "platform/win32/webview2/page_requests.h"

namespace zorvik::webview2 {
namespace {

// Carries reply scripts to the UI thread and runs them there. It holds the host core only weakly,
// so a reply still on its way never keeps the core alive.
class ReplyEvaluator final : public ScriptEvaluator {
 public:
  ReplyEvaluator(std::weak_ptr<WebView2Host::Core> core, UiThreadTarget ui)
      : core_(std::move(core)), ui_(ui) {}
  void evaluate_script(std::string script) override {
    // The core is locked only when the task runs on the UI thread. If the core is gone by then,
    // the script is dropped without a word.
    ui_.run([core = core_, script = std::move(script)] {
      if (auto alive = core.lock())
        alive->execute_script(script);
    });
  }

 private:
  std::weak_ptr<WebView2Host::Core> core_;
  UiThreadTarget ui_;
};

// Prefers the ICoreWebView2_22 call, which takes the filter for every request source kind. The
// check needs both a successful QueryInterface and a non-null pointer before it uses that call.
// The error text of whichever call ran is returned.
Expected<void> add_request_filter(ICoreWebView2* webview, const std::string& filter_utf8) {
  std::wstring filter = widen(filter_utf8);
  ComRef<ICoreWebView2_22> webview22;
  HRESULT hr =
      webview->QueryInterface(IID_ICoreWebView2_22, reinterpret_cast<void**>(webview22.put()));
  if (SUCCEEDED(hr) && webview22)
    hr = webview22->AddWebResourceRequestedFilterWithRequestSourceKinds(
        filter.c_str(), kWebResourceContextAll, kWebResourceSourceKindsAll);
  else  // older runtimes: main frame and same-origin frames only
    hr = webview->AddWebResourceRequestedFilter(filter.c_str(), kWebResourceContextAll);
  if (FAILED(hr))
    return make_error(webview2_error_text(hr));
  return {};
}

}  // namespace

std::shared_ptr<ScriptEvaluator> make_reply_evaluator(std::weak_ptr<WebView2Host::Core> core,
                                                      UiThreadTarget ui) {
  return std::make_shared<ReplyEvaluator>(std::move(core), ui);
}

// Hooks are added in a fixed order, and the first failure returns its error while the hooks added
// before it stay in place. Each handler holds the core weakly, so an event after the core is gone
// does nothing and still returns S_OK. The one token is overwritten each time, so none of the
// registrations is kept for removal.
Expected<void> WebView2Host::Core::route_page_calls() {
  std::weak_ptr<Core> weak = weak_from_this();
  EventRegistrationToken token{};
  HRESULT hr = S_OK;
  auto new_window_hook = NewWindowRequested::make(
      [weak](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        if (auto alive = weak.lock(); alive && args)
          alive->new_window_requested(args);
        return S_OK;
      });
  if (FAILED(hr = webview->add_NewWindowRequested(new_window_hook.get(), &token)))
    return make_error(webview2_error_text(hr));
  // Iframes and the runtime's launches of other schemes obey the policy the main frame's
  // navigations meet in page_navigation.cpp.
  if (FAILED(hr = add_frame_policy(webview.get(), page_policy)))
    return make_error(webview2_error_text(hr));

  // One filter per scheme registration: its URL prefix followed by "*", so every URL under that
  // prefix is intercepted. Any filter that fails ends the routing with its error.
  for (const SchemeRegistration& registration : request.setup.schemes)
    if (auto added = add_request_filter(
            webview.get(),
            custom_scheme_url_prefix(registration.scheme, request.secure_schemes) + "*");
        !added)
      return added;
  auto requests = ResourceRequested::make(
      [weak](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        if (auto alive = weak.lock(); alive && args)
          alive->resource_requested(args);
        return S_OK;
      });
  if (FAILED(hr = webview->add_WebResourceRequested(requests.get(), &token)))
    return make_error(webview2_error_text(hr));

  auto messages =
      MessageReceived::make([weak](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        if (auto alive = weak.lock(); alive && args)
          alive->message_received(args);
        return S_OK;
      });
  if (FAILED(hr = webview->add_WebMessageReceived(messages.get(), &token)))
    return make_error(webview2_error_text(hr));
  return {};
}

// Does nothing while no web view exists. The completion handler throws the script's result away.
void WebView2Host::Core::execute_script(const std::string& script) {
  if (!webview)
    return;
  std::wstring wide = widen(script);
  auto done = ScriptExecuted::make([](HRESULT, LPCWSTR) { return S_OK; });
  webview->ExecuteScript(wide.c_str(), done.get());
}

// A request that reads well is answered only if a registration's rewrite accepts its URL. A
// request that cannot be read is still taken and answered with 400.
void WebView2Host::Core::resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComRef<ICoreWebView2WebResourceRequest> request_object;
  HRESULT hr = args->get_Request(request_object.put());
  std::optional<HttpRequest> read;
  if (SUCCEEDED(hr))
    read = read_request(request_object.get());

  // The first registration whose rewrite matches wins, so the order of setup.schemes decides
  // between overlapping schemes.
  const SchemeRegistration* target = nullptr;
  if (read) {
    for (const SchemeRegistration& registration : request.setup.schemes) {
      if (auto rewritten =
              rewrite_intercepted_url(read->url, registration.scheme, request.secure_schemes)) {
        target = &registration;
        read->url = std::move(*rewritten);
        break;
      }
    }
    // Not one of ours: the runtime goes on with it as usual.
    if (target == nullptr)
      return;
  }

  ComRef<ICoreWebView2Deferral> deferral;
  // Without a deferral the request cannot be answered later, so it is left to the runtime as it
  // stands.
  if (FAILED(args->GetDeferral(deferral.put())) || !deferral)
    return;
  // The responder owns the event args and the deferral. It is also registered in `pending`, so a
  // failed engine process can answer it with 503.
  ResponderPtr responder = make_deferred_responder(
      poster->target(), pending, environment,
      ComRef<ICoreWebView2WebResourceRequestedEventArgs>::retain(args), std::move(deferral));
  if (!read) {
    // Without an allow-origin header the page's fetch fails, and its transport sends the call
    // again as a message, body and all.
    HttpResponse bad;
    bad.status = 400;
    bad.reason = "Bad Request";
    responder->respond(std::move(bad));
    return;
  }
  // A registration without a handler drops the responder unanswered; its destructor lets the
  // references go and the request stays pending.
  if (std::shared_ptr<SchemeHandler> handler = target->handler)
    handler->handle(std::move(*read), std::move(responder));
}

// A string message reaches on_message as UTF-8 text, with the web view's current source as the
// caller; any other message goes to on_non_string_message. The handler is copied so it outlives
// this call.
void WebView2Host::Core::message_received(ICoreWebView2WebMessageReceivedEventArgs* args) {
  if (!request.setup.message_handler || !webview)
    return;
  std::shared_ptr<PageMessageHandler> handler = request.setup.message_handler;
  LPWSTR raw = nullptr;
  HRESULT hr = args->TryGetWebMessageAsString(&raw);
  if (FAILED(hr)) {
    if (raw)
      CoTaskMemFree(raw);
    return handler->on_non_string_message(evaluator);
  }
  // A lone surrogate becomes U+FFFD, as WebKitGTK hands such a text over.
  std::string text = narrow(raw ? std::wstring_view(raw) : std::wstring_view());
  if (raw)
    CoTaskMemFree(raw);
  raw = nullptr;
  hr = webview->get_Source(&raw);
  std::string caller;
  // If the source cannot be read, the caller is empty, and on_message must accept that.
  if (!take_string(hr, raw, caller))
    caller.clear();
  handler->on_message(text, caller, evaluator);
}

// With no setup hook, the page-request policy takes the request. Otherwise the hook gets the URL,
// position and size, and only a true answer marks the request handled. If the URI cannot be read,
// the request is left to the runtime untouched.
void WebView2Host::Core::new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args) {
  if (!launch.on_new_window)
    return take_new_window_request(environment.get(), page_policy, parent, args);
  NewWindowRequest asked;
  LPWSTR raw = nullptr;
  HRESULT hr = args->get_Uri(&raw);
  if (!take_string(hr, raw, asked.url))
    return;
  const WindowFeatureFacts features = read_window_features(args);
  asked.position = features.position;
  asked.size = features.size;
  NewWindowHandler handler = launch.on_new_window;
  if (handler(asked))
    args->put_Handled(TRUE);
}

}  // namespace zorvik::webview2
