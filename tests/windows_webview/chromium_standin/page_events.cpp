// What the page does, as the program sees it: intercepted requests, posted messages, navigations,
// new windows, failures.
#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>
#include <cmath>

#include "page_channel.h"
#include "runtime_state.h"
#include "support/base64.h"

namespace standin {

using zorvik::testing::base64_decode;
using zorvik::testing::base64_encode;

// ---- requests ----

struct Headers {
  // Ordered name and value pairs, with duplicates kept. The list is shared between a request and
  // each header object made for it, so edits through either show in the other.
  std::vector<std::pair<std::string, std::string>> list;
};

// Header names compare case-insensitively in the invariant locale. The length test comes first, so
// names of different length fail without a call.
bool same_name(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()),
                        b.data(), static_cast<int>(b.size())) == CSTR_EQUAL;
}

// body and has_body hold what the browser sent. Once the program puts a stream, content takes
// their place both for reading and for continuing the request.
struct RequestObj : Fake {
  std::string url, method;
  std::shared_ptr<Headers> headers;
  std::string body;
  bool has_body = false;
  bool changed = false;  // the program altered the request before it goes on
  IStream* content = nullptr;
};
struct HeadersObj : Fake {
  std::shared_ptr<Headers> headers;
  RequestObj* request = nullptr;  // held
};

// Returns the first header of that name. With none, it gives a null value and ERROR_NOT_FOUND.
HRESULT STDMETHODCALLTYPE headers_get(HeadersObj* self, LPCWSTR name, LPWSTR* value) {
  for (const auto& [n, v] : self->headers->list)
    if (same_name(n, narrow(name))) {
      *value = co_string(v);
      return S_OK;
    }
  *value = nullptr;
  return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
}
// Collects every header of that name, in list order, into a new iterator.
HRESULT STDMETHODCALLTYPE headers_get_all(HeadersObj* self, LPCWSTR name, void** out) {
  std::vector<std::pair<std::string, std::string>> matching;
  for (const auto& header : self->headers->list)
    if (same_name(header.first, narrow(name)))
      matching.push_back(header);
  *out = make_header_iterator(std::move(matching));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE headers_contains(HeadersObj* self, LPCWSTR name, BOOL* value) {
  *value = FALSE;
  for (const auto& header : self->headers->list)
    if (same_name(header.first, narrow(name)))
      *value = TRUE;
  return S_OK;
}
// Drops every header of that name in any case, then appends one with the name as given, so a set
// header moves to the end. changed makes finish send the whole list.
HRESULT STDMETHODCALLTYPE headers_set(HeadersObj* self, LPCWSTR name, LPCWSTR value) {
  auto& list = self->headers->list;
  std::string n = narrow(name);
  std::erase_if(list, [&](const auto& h) { return same_name(h.first, n); });
  list.emplace_back(n, narrow(value));
  self->request->changed = true;
  return S_OK;
}
// Marks the request changed even when no header of that name was present.
HRESULT STDMETHODCALLTYPE headers_remove(HeadersObj* self, LPCWSTR name) {
  std::string n = narrow(name);
  std::erase_if(self->headers->list, [&](const auto& h) { return same_name(h.first, n); });
  self->request->changed = true;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE headers_iterator(HeadersObj* self, void** out) {
  *out = make_header_iterator(self->headers->list);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE request_put_uri(RequestObj* self, LPCWSTR uri) {
  self->url = narrow(uri);
  self->changed = true;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE request_put_method(RequestObj* self, LPCWSTR method) {
  self->method = narrow(method);
  self->changed = true;
  return S_OK;
}
// A stream the program put wins. Otherwise each call makes a fresh memory stream over the
// browser's body, or gives null when the browser sent none.
HRESULT STDMETHODCALLTYPE request_content(RequestObj* self, IStream** out) {
  if (self->content) {
    self->content->AddRef();
    *out = self->content;
  } else {
    *out = self->has_body ? SHCreateMemStream(reinterpret_cast<const BYTE*>(self->body.data()),
                                              static_cast<UINT>(self->body.size()))
                          : nullptr;
  }
  return S_OK;
}
HRESULT STDMETHODCALLTYPE request_put_content(RequestObj* self, IStream* content) {
  // AddRef comes before Release, so putting the stream already held does not free it.
  if (content)
    content->AddRef();
  if (self->content)
    self->content->Release();
  self->content = content;
  self->changed = true;
  return S_OK;
}
// Each call makes a new header object over the same shared list. It holds a reference on the
// request, released by its destroy, because headers_set and headers_remove write request->changed.
HRESULT STDMETHODCALLTYPE request_headers(RequestObj* self, void** out) {
  static VTable table = VTable(9)
                            .set(3, headers_get)
                            .set(4, headers_get_all)
                            .set(5, headers_contains)
                            .set(6, headers_set)
                            .set(7, headers_remove)
                            .set(8, headers_iterator);
  auto* headers =
      make_fake<HeadersObj>(table, "ICoreWebView2HttpRequestHeaders", {kIidRequestHeaders});
  headers->headers = self->headers;
  headers->request = self;
  ++self->refs;
  headers->destroy = [](Fake* f) {
    auto* h = static_cast<HeadersObj*>(f);
    fake_release(h->request);
    delete h;
  };
  *out = headers;
  return S_OK;
}
RequestObj* make_request() {
  static VTable table = VTable(10)
                            .set(3, text_get<&RequestObj::url>)
                            .set(4, request_put_uri)
                            .set(5, text_get<&RequestObj::method>)
                            .set(6, request_put_method)
                            .set(7, request_content)
                            .set(8, request_put_content)
                            .set(9, request_headers);
  auto* request = make_fake<RequestObj>(table, "ICoreWebView2WebResourceRequest", {kIidRequest});
  request->headers = std::make_shared<Headers>();
  // The program's stream, if any, is released together with the request.
  request->destroy = [](Fake* f) {
    auto* r = static_cast<RequestObj*>(f);
    if (r->content)
      r->content->Release();
    delete r;
  };
  return request;
}

// Gives null while no stream has been put.
HRESULT STDMETHODCALLTYPE response_content(ResponseObj* self, IStream** out) {
  if (self->content)
    self->content->AddRef();
  *out = self->content;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE response_put_content(ResponseObj* self, IStream* content) {
  if (content)
    content->AddRef();
  if (self->content)
    self->content->Release();
  self->content = content;
  return S_OK;
}
ResponseObj* make_response() {
  // Slot 5 (the response's own header object) is not among the published tables we have.
  static VTable table = VTable(10)
                            .set(3, response_content)
                            .set(4, response_put_content)
                            .set(6, member_get<&ResponseObj::status>)
                            .set(7, member_put<&ResponseObj::status>)
                            .set(8, text_get<&ResponseObj::reason>)
                            .set(9, text_put<&ResponseObj::reason>);
  auto* response =
      make_fake<ResponseObj>(table, "ICoreWebView2WebResourceResponse", {kIidResponse});
  response->destroy = [](Fake* f) {
    auto* r = static_cast<ResponseObj*>(f);
    if (r->content)
      r->content->Release();
    delete r;
  };
  return response;
}

// A request the browser holds until the program has answered it or let it go on.
struct PausedRequest {
  // Weak, so a request finished after the browser is gone sends nothing.
  std::weak_ptr<DevTools> devtools;
  std::string id;
  RequestObj* request = nullptr;    // held
  ResponseObj* response = nullptr;  // held once set
  // deferred stops resource_requested from finishing the request itself; finished lets finish act
  // only once.
  bool deferred = false;
  bool finished = false;

  ~PausedRequest() {
    if (response)
      fake_release(response);
    fake_release(request);
  }

  // Runs from resource_requested or from the first completed deferral. A response the program set
  // fulfils the request; otherwise the request continues.
  void finish() {
    if (finished)
      return;
    finished = true;
    auto tools = devtools.lock();
    if (!tools)
      return;
    if (response) {
      // header_block's pairs go both into the protocol's list of names and values and into a text
      // block for the record.
      json headers = json::array();
      std::string block;
      for (const auto& [name, value] : header_block(response->headers)) {
        headers.push_back({{"name", name}, {"value", value}});
        block += name + ": " + value + "\n";
      }
      // The whole body is read and sent base64-encoded; a five-byte body is recorded as 5 bytes.
      std::string body = read_stream(response->content);
      record({"response", id, std::to_string(response->status), response->reason, block,
              std::to_string(body.size()) + " bytes"});
      json params = {{"requestId", id},
                     {"responseCode", response->status},
                     {"responseHeaders", headers},
                     {"body", base64_encode(std::vector<std::uint8_t>(body.begin(), body.end()))}};
      if (!response->reason.empty())
        params["responsePhrase"] = response->reason;
      std::weak_ptr<DevTools> weak = tools;
      std::string request_id = id;
      // The reply keeps copies of the id and a weak pointer, since it may run after this
      // PausedRequest and the DevTools are gone.
      tools->call("Fetch.fulfillRequest", params, {},
                  [weak, request_id](const json&, const std::string& error) {
                    if (error.empty())
                      return;
                    // A response the browser cannot take fails the request.
                    record({"response-refused", request_id, error});
                    if (auto alive = weak.lock())
                      alive->call("Fetch.failRequest",
                                  {{"requestId", request_id}, {"errorReason", "Failed"}});
                  });
      return;
    }
    record({"passed-through", id});
    json params = {{"requestId", id}};
    // An unchanged request continues with only its id, so the browser uses its own values. A
    // changed one sends url, method and the full header list, and sends a body only when the
    // program put a stream.
    if (request->changed) {
      params["url"] = request->url;
      params["method"] = request->method;
      json headers = json::array();
      for (const auto& [name, value] : request->headers->list)
        headers.push_back({{"name", name}, {"value", value}});
      params["headers"] = headers;
      if (request->content) {
        std::string body = read_stream(request->content);
        params["postData"] = base64_encode(std::vector<std::uint8_t>(body.begin(), body.end()));
      }
    }
    tools->call("Fetch.continueRequest", params);
  }
};

struct ArgsObj : Fake {
  std::shared_ptr<PausedRequest> paused;
  INT32 context = 0;
  UINT32 source = kSourceDocument;
};
struct DeferralObj : Fake {
  std::function<void()> complete;
  bool completed = false;
};
// A second Complete does nothing and returns kClosed.
HRESULT STDMETHODCALLTYPE deferral_complete(DeferralObj* self) {
  if (self->completed)
    return kClosed;
  self->completed = true;
  if (self->complete)
    self->complete();
  return S_OK;
}
DeferralObj* make_deferral(std::function<void()> complete) {
  static VTable table = VTable(4).set(3, deferral_complete);
  auto* deferral = make_fake<DeferralObj>(table, "ICoreWebView2Deferral", {kIidDeferral});
  deferral->complete = std::move(complete);
  return deferral;
}

HRESULT STDMETHODCALLTYPE args_request(ArgsObj* self, void** out) {
  // This reference is the caller's; the args keep their own through paused.
  ++self->paused->request->refs;
  *out = self->paused->request;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE args_response(ArgsObj* self, void** out) {
  if (self->paused->response)
    ++self->paused->response->refs;
  *out = self->paused->response;
  return S_OK;
}
// Takes the new reference before dropping any earlier response, so putting the same response again
// keeps it alive.
HRESULT STDMETHODCALLTYPE args_put_response(ArgsObj* self, ResponseObj* response) {
  if (response)
    ++response->refs;
  if (self->paused->response)
    fake_release(self->paused->response);
  self->paused->response = response;
  return S_OK;
}
// Every deferral shares paused and keeps it alive, and finish sends only on the first completion.
HRESULT STDMETHODCALLTYPE args_deferral(ArgsObj* self, void** out) {
  self->paused->deferred = true;
  std::shared_ptr<PausedRequest> paused = self->paused;
  *out = make_deferral([paused] { paused->finish(); });
  return S_OK;
}

void Core::resource_requested(const json& params) {
  const json& r = params.value("request", json::object());
  const std::string url = r.value("url", std::string());
  const int context = resource_context(params.value("resourceType", std::string()));
  // A frame this page knows marks a document request; any other frame, such as a worker's, counts
  // as coming from workers.
  const UINT32 source =
      frames.count(params.value("frameId", std::string())) ? kSourceDocument : kSourceWorkers;
  // A filter matches when its context is 0 or equal to this one, its kinds include the source bit,
  // and its wildcard covers the URL.
  const bool wanted = std::any_of(filters.begin(), filters.end(), [&](const Filter& f) {
    return (f.context == 0 || f.context == context) && (f.kinds & source) &&
           wildcard_match(f.uri, url);
  });
  const std::string id = params.value("requestId", std::string());
  // Requests that match no filter, and all requests when no handler is registered, continue at
  // once with no record and no event.
  if (!wanted || events[kWebResourceRequested].entries.empty()) {
    devtools().call("Fetch.continueRequest", {{"requestId", id}});
    return;
  }
  auto paused = std::make_shared<PausedRequest>();
  paused->devtools = browser->devtools;
  paused->id = id;
  paused->request = make_request();
  paused->request->url = url;
  paused->request->method = r.value("method", std::string("GET"));
  const json headers = r.value("headers", json::object());
  // Header values that are not strings are kept as their JSON text.
  for (const auto& [name, value] : headers.items())
    paused->request->headers->list.emplace_back(
        name, value.is_string() ? value.get<std::string>() : value.dump());
  // postDataEntries, when present, wins over postData, and each entry's base64 bytes are appended
  // in order.
  if (r.contains("postDataEntries")) {
    paused->request->has_body = true;
    for (const json& entry : r["postDataEntries"]) {
      std::vector<std::uint8_t> bytes = base64_decode(entry.value("bytes", std::string()));
      paused->request->body.append(bytes.begin(), bytes.end());
    }
  } else if (r.contains("postData")) {
    paused->request->has_body = true;
    paused->request->body = r["postData"].get<std::string>();
  }
  // A body the browser did not hand over (a streamed one) reaches the program as no stream.
  record({"request", id, paused->request->method, url});
  static VTable table = VTable(9)
                            .set(3, args_request)
                            .set(4, args_response)
                            .set(5, args_put_response)
                            .set(6, args_deferral)
                            .set(7, member_get<&ArgsObj::context>)
                            .set(8, member_get<&ArgsObj::source>);
  auto* args = make_fake<ArgsObj>(table, "ICoreWebView2WebResourceRequestedEventArgs",
                                  {kIidArgs, kIidArgs2});
  args->paused = paused;
  args->context = context;
  args->source = source;
  // The args are released after raising; paused survives through its shared pointer and any
  // deferral.
  events[kWebResourceRequested].raise(webview, args);
  fake_release(args);
  // Answered, or let go on, unless the program took a deferral.
  if (!paused->deferred)
    paused->finish();
}

// ---- messages ----

struct MessageArgs : Fake {
  std::string source, json;
};
// Fails with E_INVALIDARG when the message is not one JSON string, for example an object.
// Otherwise it copies the text with its terminator into CoTaskMemAlloc memory.
HRESULT STDMETHODCALLTYPE message_string(MessageArgs* self, LPWSTR* out) {
  std::wstring text;
  if (!json_string_value(self->json, text)) {
    *out = nullptr;
    return E_INVALIDARG;
  }
  *out = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  std::memcpy(*out, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  return S_OK;
}

// Handles the binding's payloads: c raises WindowCloseRequested and m becomes a web message. Every
// other kind, full-screen and notification payloads included, ends at the check below.
void Core::message_posted(const std::string& payload) {
  if (payload.empty())
    return;
  if (payload[0] == kCloseAsked) {
    record({"window-close-requested"});
    events[kWindowCloseRequested].raise(webview, nullptr);
    return;
  }
  const std::size_t line_feed = payload.find('\n');
  if (payload[0] != kPostedMessage || line_feed == std::string::npos)
    return;
  static VTable table = VTable(6)
                            .set(3, text_get<&MessageArgs::source>)
                            .set(4, text_get<&MessageArgs::json>)
                            .set(5, message_string);
  auto* args =
      make_fake<MessageArgs>(table, "ICoreWebView2WebMessageReceivedEventArgs", {kIidMessageArgs});
  args->source = payload.substr(1, line_feed - 1);
  args->json = payload.substr(line_feed + 1);
  record({"message", args->json});
  // Settings: messages from the page are not delivered while web messages are off.
  if (flag(6))
    events[kWebMessageReceived].raise(webview, args);
  fake_release(args);
}

// ---- navigation ----

struct NavigationStartingArgs : Fake {
  std::string uri;
  BOOL redirected = FALSE, user = FALSE, cancel = FALSE;
  UINT64 id = 0;
};
// Makes a new, empty header list behind an object whose only set slot is the iterator, so the
// program sees no headers.
HRESULT STDMETHODCALLTYPE starting_headers(NavigationStartingArgs*, void** out) {
  static VTable table = VTable(9).set(8, headers_iterator);
  auto* headers =
      make_fake<HeadersObj>(table, "ICoreWebView2HttpRequestHeaders", {kIidRequestHeaders});
  headers->headers = std::make_shared<Headers>();
  *out = headers;
  return S_OK;
}

struct NavigationCompletedArgs : Fake {
  BOOL success = TRUE;
  INT32 error = 0;
  UINT64 id = 0;
};

// NavigationStarting, or FrameNavigationStarting for an iframe, to the program's handlers; true
// when one cancelled the navigation.
bool raise_starting(Core& core, WebViewEvent event, const std::string& uri, UINT64 id,
                    bool redirected, bool user) {
  static VTable table = VTable(10)
                            .set(3, text_get<&NavigationStartingArgs::uri>)
                            .set(4, member_get<&NavigationStartingArgs::user>)
                            .set(5, member_get<&NavigationStartingArgs::redirected>)
                            .set(6, starting_headers)
                            .set(7, member_get<&NavigationStartingArgs::cancel>)
                            .set(8, member_put<&NavigationStartingArgs::cancel>)
                            .set(9, member_get<&NavigationStartingArgs::id>);
  auto* args = make_fake<NavigationStartingArgs>(table, "ICoreWebView2NavigationStartingEventArgs",
                                                 {kIidNavigationStartingArgs});
  args->uri = uri;
  args->redirected = redirected;
  args->user = user;
  args->id = id;
  core.events[event].raise(core.webview, args);
  // cancel is read before the args are released, since the release may destroy them.
  const bool cancel = args->cancel;
  fake_release(args);
  return cancel;
}

void raise_completed(Core& core, UINT64 id, bool success, int error) {
  record({"navigation-completed", std::to_string(id), success ? "success" : "failure",
          std::to_string(error)});
  static VTable table = VTable(6)
                            .set(3, member_get<&NavigationCompletedArgs::success>)
                            .set(4, member_get<&NavigationCompletedArgs::error>)
                            .set(5, member_get<&NavigationCompletedArgs::id>);
  auto* args = make_fake<NavigationCompletedArgs>(
      table, "ICoreWebView2NavigationCompletedEventArgs", {kIidNavigationCompletedArgs});
  args->success = success;
  args->error = error;
  args->id = id;
  core.events[kNavigationCompleted].raise(core.webview, args);
  fake_release(args);
}

// A new navigation first completes an unfinished one as cancelled, then takes the next id with
// status 0. A redirect keeps the id and loader and raises NavigationStarting again, marked as
// redirected.
void Core::start_navigation(const std::string& uri, const std::string& loader, bool redirected) {
  if (!redirected) {
    if (!navigation.done)  // superseded
      complete_navigation(false, kCanceled);
    navigation = Navigation{next_navigation++, loader, 0, false};
  }
  record(
      {"navigation-starting", std::to_string(navigation.id), uri, redirected ? "redirected" : ""});
  // A handler's cancel stops the page loading and completes the navigation as cancelled.
  if (raise_starting(*this, kNavigationStarting, uri, navigation.id, redirected, false)) {
    call("Page.stopLoading");
    complete_navigation(false, kCanceled);
  }
}

void Core::complete_navigation(bool success, int error) {
  // Each navigation completes at most once; later failures, load events and supersessions are
  // ignored.
  if (navigation.done)
    return;
  navigation.done = true;
  raise_completed(*this, navigation.id, success, error);
}

// ---- other schemes, and the iframes' navigations ----
// The browser reports every document request of every frame with the user's gesture, and an
// address of a scheme it does not load itself as such a request too: the main frame's then
// starts here rather than at frameStartedNavigating, so that NavigationStarting tells the
// gesture; an iframe's raises FrameNavigationStarting. What no handler cancels and the browser
// cannot load goes to LaunchingExternalUriScheme, and what that leaves uncancelled to the
// system, as the runtime does once the user accepts its prompt.

struct LaunchingArgs : Fake {
  std::string uri, origin;
  BOOL user = FALSE, cancel = FALSE;
};

// Raises LaunchingExternalUriScheme, reading cancel before the release. A URI no handler cancelled
// is opened with ShellExecuteW by the system's handler for it.
void Core::launch_external(const std::string& uri, const std::string& origin, bool user) {
  static VTable table = VTable(9)
                            .set(3, text_get<&LaunchingArgs::uri>)
                            .set(4, text_get<&LaunchingArgs::origin>)
                            .set(5, member_get<&LaunchingArgs::user>)
                            .set(6, member_get<&LaunchingArgs::cancel>)
                            .set(7, member_put<&LaunchingArgs::cancel>);
  auto* args = make_fake<LaunchingArgs>(table, "ICoreWebView2LaunchingExternalUriSchemeEventArgs",
                                        {kIidLaunchingArgs});
  args->uri = uri;
  args->origin = origin;
  args->user = user;
  events[kLaunchingExternalUriScheme].raise(webview, args);
  const bool cancelled = args->cancel != FALSE;
  fake_release(args);
  record({"launching-external-uri-scheme", uri, user ? "user" : "script",
          cancelled ? "cancelled" : "launched"});
  if (!cancelled)
    ShellExecuteW(nullptr, L"open", widen(uri).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void Core::document_requested(const json& params) {
  // Only the first request of a document's loader counts, so redirects and requests whose id
  // differs from the loader id are skipped.
  if (params.value("type", std::string()) != "Document" || params.contains("redirectResponse") ||
      params.value("requestId", std::string()) != params.value("loaderId", std::string()))
    return;
  const std::string frame = params.value("frameId", std::string());
  const std::string uri = params.value("documentURL", std::string());
  const bool user = params.value("hasUserGesture", false);
  const bool external = !loaded_by_browser(uri);
  // operator[] gives an unknown frame an empty origin and adds that frame to the map.
  const std::string origin = frame_origins[frame];
  // Ids come from the same counter as start_navigation, so the two never issue the same id.
  const UINT64 id = next_navigation++;
  if (frame == target) {
    // The main frame's web navigations begin at frameStartedNavigating. One to another scheme
    // leaves the page shown as it is, and whatever it was loading.
    if (!external || !program_navigated)
      return;
    record({"navigation-starting", std::to_string(id), uri, user ? "user" : "script"});
    // A cancelled navigation completes as cancelled. Otherwise the URI goes to launch_external,
    // and the navigation completes failed with kConnectionAborted, since the page itself loads
    // nothing.
    if (raise_starting(*this, kNavigationStarting, uri, id, false, user))
      return raise_completed(*this, id, false, kCanceled);
    launch_external(uri, origin, user);
    return raise_completed(*this, id, false, kConnectionAborted);
  }
  // Every iframe document request raises FrameNavigationStarting. A cancel only changes what is
  // recorded and whether an external URI is launched.
  const bool cancelled = raise_starting(*this, kFrameNavigationStarting, uri, id, false, user);
  record({"frame-navigation-starting", uri, user ? "user" : "script",
          cancelled ? "cancelled" : "goes-on"});
  if (cancelled || !external)
    return;  // a cancelled iframe navigation of the web is only recorded
  // A frame of another origin may launch nothing without a gesture; the runtime raises no event.
  if (!user && origin != frame_origins[target]) {
    record({"launching-external-uri-scheme", uri, "script", "blocked"});
    return;
  }
  launch_external(uri, origin, user);
}

// ---- new windows ----

struct FeaturesObj : Fake {
  BOOL has_position = FALSE, has_size = FALSE;
  UINT32 left = 0, top = 0, width = 0, height = 0;
};
// Shared by four slots, all of which report TRUE.
HRESULT STDMETHODCALLTYPE features_shown(FeaturesObj*, BOOL* out) {
  *out = TRUE;
  return S_OK;
}

struct NewWindowArgs : Fake {
  std::string uri;
  FeaturesObj* features = nullptr;  // held
  BOOL user = FALSE, handled = FALSE;
  // The web view the program gave; it and features are released by the args' destroy.
  Fake* new_window = nullptr;  // held
  bool deferred = false;
  std::function<void()> decide;
};
HRESULT STDMETHODCALLTYPE new_window_put(NewWindowArgs* self, Fake* webview) {
  if (webview)
    ++webview->refs;
  if (self->new_window)
    fake_release(self->new_window);
  self->new_window = webview;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE new_window_get(NewWindowArgs* self, void** out) {
  if (self->new_window)
    ++self->new_window->refs;
  *out = self->new_window;
  return S_OK;
}
// The args take a reference for the deferral and drop it after decide runs, so they outlive both
// the event and the release in window_opened.
HRESULT STDMETHODCALLTYPE new_window_deferral(NewWindowArgs* self, void** out) {
  self->deferred = true;
  ++self->refs;
  *out = make_deferral([self] {
    if (self->decide)
      self->decide();
    fake_release(self);
  });
  return S_OK;
}
HRESULT STDMETHODCALLTYPE new_window_features(NewWindowArgs* self, void** out) {
  ++self->features->refs;
  *out = self->features;
  return S_OK;
}

void Core::window_opened(const json& params) {
  static VTable features_table = VTable(13)
                                     .set(3, member_get<&FeaturesObj::has_position>)
                                     .set(4, member_get<&FeaturesObj::has_size>)
                                     .set(5, member_get<&FeaturesObj::left>)
                                     .set(6, member_get<&FeaturesObj::top>)
                                     .set(7, member_get<&FeaturesObj::height>)
                                     .set(8, member_get<&FeaturesObj::width>)
                                     .set(9, features_shown)
                                     .set(10, features_shown)
                                     .set(11, features_shown)
                                     .set(12, features_shown);
  auto* features =
      make_fake<FeaturesObj>(features_table, "ICoreWebView2WindowFeatures", {kIidFeatures});
  // Each feature is name=value: width=400 sets has_size and a width of 400. Entries without = are
  // skipped, other names are ignored, and a value that is not a number reads as 0.
  for (const json& feature : params.value("windowFeatures", json::array())) {
    const std::string text = feature.get<std::string>();
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos)
      continue;
    const std::string name = text.substr(0, equals);
    const auto value = static_cast<UINT32>(std::strtoul(text.c_str() + equals + 1, nullptr, 10));
    if (name == "left" || name == "top") {
      features->has_position = true;
      (name == "left" ? features->left : features->top) = value;
    } else if (name == "width" || name == "height") {
      features->has_size = true;
      (name == "width" ? features->width : features->height) = value;
    }
  }
  static VTable table = VTable(11)
                            .set(3, text_get<&NewWindowArgs::uri>)
                            .set(4, new_window_put)
                            .set(5, new_window_get)
                            .set(6, member_put<&NewWindowArgs::handled>)
                            .set(7, member_get<&NewWindowArgs::handled>)
                            .set(8, member_get<&NewWindowArgs::user>)
                            .set(9, new_window_deferral)
                            .set(10, new_window_features);
  auto* args = make_fake<NewWindowArgs>(table, "ICoreWebView2NewWindowRequestedEventArgs",
                                        {kIidNewWindowArgs});
  args->destroy = [](Fake* f) {
    auto* a = static_cast<NewWindowArgs*>(f);
    fake_release(a->features);
    if (a->new_window)
      fake_release(a->new_window);
    delete a;
  };
  args->uri = params.value("url", std::string());
  args->user = params.value("userGesture", false);
  args->features = features;
  // Decisions queue in the order windows open. match_popups stops at the first decision whose
  // close is still negative, so a deferred decision holds back those after it.
  auto decision = std::make_shared<PopupDecision>();
  decision->url = args->uri;
  if (features->has_position) {
    decision->frame.left = static_cast<LONG>(features->left);
    decision->frame.top = static_cast<LONG>(features->top);
  }
  if (features->has_size) {
    // right and bottom hold the width and height, not edges; open_popup_window passes them to
    // CreateWindowExW as sizes.
    decision->frame.right = static_cast<LONG>(features->width);
    decision->frame.bottom = static_cast<LONG>(features->height);
  }
  popup_decisions.push_back(decision);
  std::weak_ptr<Core> weak = weak_from_this();
  // The raw args pointer stays valid: decide runs either before the release at the end of
  // window_opened, or from a deferral that still holds a reference.
  args->decide = [weak, args, decision] {
    auto core = weak.lock();
    if (!core)
      return;
    // The runtime's own popup stays unless the host handled the request or gave a web view.
    const bool close = args->handled || args->new_window != nullptr;
    record({"new-window", args->uri, args->handled ? "handled" : "not-handled",
            args->new_window ? "into-web-view" : ""});
    if (args->new_window) {
      auto* other = static_cast<WebViewObj*>(args->new_window);
      // A web view the program gave is sent to the requested URL, unless its core has closed.
      if (other->core && !other->core->closed)
        other->core->call("Page.navigate", {{"url", args->uri}});
    }
    // 1 closes the browser's popup target; 0 shows a window for it.
    decision->close = close ? 1 : 0;
    core->match_popups();
  };
  events[kNewWindowRequested].raise(webview, args);
  // Without a deferral, the decision is made at once, after every handler has run.
  if (!args->deferred)
    args->decide();
  fake_release(args);
}

// The runtime's own popup, as the user would see it: a top-level window of the requested frame.
// The headless browser draws it elsewhere, so it only shows its address.
HWND open_popup_window(const RECT& frame, const std::string& url) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = L"Chromium Stand-in Popup";
  // Registration repeats on every call. Once the class exists, later registrations fail and the
  // existing class is used.
  RegisterClassExW(&wc);
  std::wstring title = widen(url);
  return CreateWindowExW(0, wc.lpszClassName, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                         frame.left, frame.top, frame.right, frame.bottom, nullptr, nullptr,
                         wc.hInstance, nullptr);
}

void Core::match_popups() {
  // Pairs the oldest decision with the oldest popup target. It stops when either queue is empty or
  // the oldest decision is not made yet.
  while (!popup_decisions.empty() && popup_decisions.front()->close >= 0 && !popups.empty()) {
    const std::shared_ptr<PopupDecision> decision = popup_decisions.front();
    popup_decisions.pop_front();
    const std::string popup = popups.front();
    popups.pop_front();
    if (decision->close == 1) {
      devtools().call("Target.closeTarget", {{"targetId", popup}});
      continue;
    }
    HWND window = open_popup_window(decision->frame, decision->url);
    // A window that fails to open is recorded with GetLastError in hex and is not mapped.
    record({"popup-window", window ? "shown" : hex(GetLastError())});
    if (window)
      browser->popup_windows[popup] = window;
  }
}

// ---- failures ----

struct ProcessFailedArgs : Fake {
  INT32 kind = 0;
};

void Core::process_failed(int kind) {
  record({"process-failed", std::to_string(kind)});
  // The browser's exit also ends the current navigation as failed.
  if (kind == kBrowserProcessExited)
    complete_navigation(false, kErrorUnknown);
  static VTable table = VTable(4).set(3, member_get<&ProcessFailedArgs::kind>);
  auto* args = make_fake<ProcessFailedArgs>(table, "ICoreWebView2ProcessFailedEventArgs",
                                            {kIidProcessFailedArgs});
  args->kind = kind;
  events[kProcessFailed].raise(webview, args);
  fake_release(args);
}

// ---- the page's events ----

void Core::on_event(const std::string& from, const std::string& method, const json& params) {
  // Events that arrive after a close are ignored.
  if (closed)
    return;
  const bool main_session = from == session;
  // The branches before the !main_session test take events from frame sessions as well; the
  // branches after it take them only from the page's own session.
  if (method == "Target.attachedToTarget") {
    attach_frame(params);
  } else if (method == "Target.detachedFromTarget") {
    const std::string child = params.value("sessionId", std::string());
    // Only sessions attached as frames are forgotten, and only then is their target dropped from
    // frames.
    if (frame_sessions.erase(child)) {
      devtools().forget(child);
      frames.erase(params.value("targetId", std::string()));
    }
  } else if (method == "Page.frameAttached") {
    frames.insert(params.value("frameId", std::string()));
  } else if (method == "Page.frameDetached") {
    // A frame detached for a swap goes on in another process, so its id stays known.
    if (params.value("reason", std::string()) != "swap")
      frames.erase(params.value("frameId", std::string()));
  } else if (method == "Page.frameNavigated") {
    const json& frame = params.value("frame", json::object());
    frame_origins[frame.value("id", std::string())] = frame.value("securityOrigin", std::string());
    // Only the main session's top frame sets url, with its fragment appended.
    if (main_session && !frame.contains("parentId"))
      url = frame.value("url", std::string()) + frame.value("urlFragment", std::string());
  } else if (method == "Network.requestWillBeSent" &&
             params.value("frameId", std::string()) != target) {
    document_requested(params);  // an iframe's, in this process or another
  } else if (!main_session) {
    return;
  } else if (method == "Runtime.bindingCalled") {
    if (params.value("name", std::string()) == binding_name())
      message_posted(params.value("payload", std::string()));
  } else if (method == "Page.frameStartedNavigating") {
    const std::string type = params.value("navigationType", std::string());
    const std::string address = params.value("url", std::string());
    // The main frame's cross-document navigations to addresses the browser loads start here;
    // addresses of other schemes start in document_requested.
    if (params.value("frameId", std::string()) == target && program_navigated &&
        type != "sameDocument" && type != "historySameDocument" && loaded_by_browser(address))
      start_navigation(address, params.value("loaderId", std::string()), false);
  } else if (method == "Network.requestWillBeSent") {
    // A redirect of the current navigation's request starts that navigation again as redirected.
    // Any other document request goes to document_requested.
    if (!navigation.done && params.value("requestId", std::string()) == navigation.loader &&
        params.contains("redirectResponse"))
      start_navigation(params["request"].value("url", std::string()), navigation.loader, true);
    else
      document_requested(params);
  } else if (method == "Network.responseReceived") {
    // Only the current navigation's response status is kept, for the load event's verdict.
    if (params.value("requestId", std::string()) == navigation.loader)
      navigation.status = params["response"].value("status", 0);
  } else if (method == "Network.loadingFailed") {
    // A cancelled load completes as kCanceled; any other failure completes with the error
    // web_error gives for its text.
    if (!navigation.done && params.value("requestId", std::string()) == navigation.loader)
      complete_navigation(false, params.value("canceled", false)
                                     ? kCanceled
                                     : web_error(params.value("errorText", std::string())));
  } else if (method == "Page.loadEventFired") {
    // Success means a status below 400, so a 404 completes failed with kErrorUnknown. A status
    // still at 0, with no response seen, counts as success.
    complete_navigation(navigation.status < 400, kErrorUnknown);
  } else if (method == "Page.navigatedWithinDocument") {
    if (params.value("frameId", std::string()) == target)
      url = params.value("url", std::string());
  } else if (method == "Page.windowOpen") {
    window_opened(params);
  } else if (method == "Page.javascriptDialogOpening") {
    // Nobody is there to answer it: taken as the user's OK.
    record({"script-dialog", params.value("type", std::string()),
            params.value("message", std::string())});
    call("Page.handleJavaScriptDialog", {{"accept", true}});
  } else if (method == "Inspector.targetCrashed") {
    process_failed(kRenderProcessExited);
  }
}

// A frame in a process of its own: it gets the scripts before its document runs.
void Core::attach_frame(const json& params) {
  const std::string child = params.value("sessionId", std::string());
  const json& info = params.value("targetInfo", json::object());
  // Targets other than iframes are only resumed, since under auto-attach they wait for the
  // debugger.
  if (info.value("type", std::string()) != "iframe") {
    devtools().call("Runtime.runIfWaitingForDebugger", json::object(), child);
    return;
  }
  frames.insert(info.value("targetId", std::string()));
  frame_sessions.insert(child);
  record({"frame-scripts", info.value("url", std::string()), std::to_string(scripts.size())});
  std::weak_ptr<Core> weak = weak_from_this();
  // The listener is registered before Page.enable, so no event of the new session arrives
  // unrouted. The scripts are added and nested auto-attach is set before the frame is resumed, so
  // the scripts run before its document.
  devtools().listen(child, [weak, child](const std::string& method, const json& p) {
    if (auto core = weak.lock())
      core->on_event(child, method, p);
  });
  devtools().call("Page.enable", json::object(), child);
  devtools().call("Network.enable", json::object(), child);
  for (const auto& [id, source] : scripts)
    devtools().call("Page.addScriptToEvaluateOnNewDocument",
                    {{"source", source}, {"runImmediately", true}}, child);
  devtools().call("Target.setAutoAttach",
                  {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}},
                  child);
  devtools().call("Runtime.runIfWaitingForDebugger", json::object(), child);
}

// A click on the page's window, as the user's input in the page (which the headless browser
// takes from nowhere else): the button, and Ctrl, Shift and Alt held down.
void Core::click(UINT message, WPARAM keys, LPARAM where) {
  const bool middle = message == WM_MBUTTONDOWN || message == WM_MBUTTONUP;
  const bool down = message == WM_LBUTTONDOWN || message == WM_MBUTTONDOWN;
  // Alt comes from GetKeyState because mouse messages carry no Alt flag; Ctrl and Shift come from
  // the message's keys.
  const int modifiers = ((GetKeyState(VK_MENU) & 0x8000) ? 1 : 0) | ((keys & MK_CONTROL) ? 2 : 0) |
                        ((keys & MK_SHIFT) ? 8 : 0);
  // Coordinates are signed 16-bit window pixels divided by zoom: an x of 300 at zoom 1.5 becomes
  // 200 CSS pixels.
  const double x = static_cast<short>(LOWORD(where)) / zoom;
  const double y = static_cast<short>(HIWORD(where)) / zoom;
  record({"click", middle ? "middle" : "left", down ? "down" : "up", std::to_string(modifiers)});
  call("Input.dispatchMouseEvent", {{"type", down ? "mousePressed" : "mouseReleased"},
                                    {"x", x},
                                    {"y", y},
                                    {"button", middle ? "middle" : "left"},
                                    {"clickCount", 1},
                                    {"modifiers", modifiers}});
}

// Bounds and zoom as the page's viewport: a zoomed page lays out on fewer CSS pixels.
void Core::apply_metrics() {
  // Sizes are clamped to at least 1. A width of 1000 pixels at zoom 1.25 lays out on 800 CSS
  // pixels, with a scale factor of 1.25 times rasterization_scale.
  const double width = std::max<LONG>(1, bounds.right - bounds.left);
  const double height = std::max<LONG>(1, bounds.bottom - bounds.top);
  call("Emulation.setDeviceMetricsOverride",
       {{"width", std::max(1, static_cast<int>(std::lround(width / zoom)))},
        {"height", std::max(1, static_cast<int>(std::lround(height / zoom)))},
        {"deviceScaleFactor", zoom * rasterization_scale},
        {"mobile", false}});
}

void Core::close(bool by_program) {
  // Closes once only. While the browser lives, the target is closed, its sessions are forgotten
  // and interception is updated. Then the window, the handlers and the web view are dropped before
  // the browser is asked to close if it is unused.
  if (closed)
    return;
  closed = true;
  record({"controller-closed", by_program ? "by-program" : "gone"});
  if (browser->devtools->alive()) {
    devtools().call("Target.closeTarget", {{"targetId", target}});
    for (const std::string& child : frame_sessions)
      devtools().forget(child);
    devtools().forget(session);
    browser->update_interception();
  }
  if (view)
    DestroyWindow(std::exchange(view, nullptr));
  for (EventList& list : events)
    list.clear();
  for (EventList& list : controller_events)
    list.clear();
  if (webview)
    fake_release(std::exchange(webview, nullptr));
  browser->close_when_unused();
}

}  // namespace standin
