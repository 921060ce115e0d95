/*
 * Turns the runtime's intercepted requests into HttpRequest values and carries the answers back as
 * runtime responses. read_request copies the URL, method and headers, and leaves a body reader
 * that reads the content only on demand. make_deferred_responder bundles the environment, the
 * event args and the deferral into an Entry, registers it weakly in PendingRequests, and wraps it
 * in a DeferredResponder. The responder sends both its answer and its release of references
 * through ui.run. On the UI thread, Entry::complete builds the response and completes the deferral
 * once. answer_all_unavailable replies 503 to every entry still alive.
 */
#include "platform/win32/webview2/resource_requests.h"

#include <objbase.h>

#include <cstring>
#include <utility>

#include "common/system/windows_text.h"
#include "platform/win32/webview2/hresult_text.h"

namespace zorvik::webview2 {
namespace {

// Reads the request's content when the handler asks for it, and never past the limit: a size
// the stream states refuses the body unread.
BodyRead read_stream(IStream* stream, std::size_t limit) {
  // A null stream yields a default BodyRead with no bytes.
  BodyRead read;
  if (stream == nullptr)
    return read;
  STATSTG stat{};
  // A failed Stat is not fatal; the limit is then checked chunk by chunk. Example: limit 1 MiB and
  // a stated size of 2 MiB gives TooLarge with nothing read.
  if (SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)) && stat.cbSize.QuadPart > limit)
    return {BodyRead::Status::TooLarge, {}};
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    ULONG got = 0;
    HRESULT hr = stream->Read(chunk, sizeof chunk, &got);
    if (FAILED(hr))
      return {BodyRead::Status::Unreadable, {}};
    // The check comes before the append, so the bytes kept never pass the limit. Example: limit
    // 100000, 65536 held and 65536 more read gives 131072 > 100000, so TooLarge.
    if (read.bytes.size() + got > limit)
      return {BodyRead::Status::TooLarge, {}};
    read.bytes.insert(read.bytes.end(), chunk, chunk + got);
    // The last chunk is appended before the loop ends on zero bytes or S_FALSE.
    if (got == 0 || hr == S_FALSE)
      return read;
  }
}

// A stream over a copy of `bytes`, positioned at its start.
ComRef<IStream> memory_stream(const std::vector<std::uint8_t>& bytes) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (memory == nullptr)
    return {};
  if (void* at = GlobalLock(memory)) {
    std::memcpy(at, bytes.data(), bytes.size());
    GlobalUnlock(memory);
  }
  ComRef<IStream> stream;
  // With TRUE the stream owns the block and frees it on release. Only when creation fails does
  // this code free the block itself.
  if (FAILED(CreateStreamOnHGlobal(memory, TRUE, stream.put()))) {
    GlobalFree(memory);
    return {};
  }
  // The block may be larger than asked for; the stream ends with the bytes.
  ULARGE_INTEGER size;
  size.QuadPart = bytes.size();
  if (FAILED(stream->SetSize(size)))
    return {};
  return stream;
}

}  // namespace

struct PendingRequests::Entry {
  ComRef<ICoreWebView2Environment> environment;
  ComRef<ICoreWebView2WebResourceRequestedEventArgs> args;
  ComRef<ICoreWebView2Deferral> deferral;

  // The deferral doubles as the "not yet answered" flag. Because release clears it, complete and
  // release both do nothing a second time.
  bool waiting() const { return static_cast<bool>(deferral); }

  // UI thread. Once only: the references go with the answer.
  void complete(const HttpResponse& response) {
    if (!waiting())
      return;
    ComRef<IStream> body;
    if (!response.body.empty())
      body = memory_stream(response.body);
    std::wstring reason = widen(response.reason);
    std::wstring headers = widen(response.header_block());
    ComRef<ICoreWebView2WebResourceResponse> answer;
    // If the response cannot be made, the deferral is still completed, so the request is never
    // held open.
    if (SUCCEEDED(environment->CreateWebResourceResponse(
            body.get(), response.status, reason.c_str(), headers.c_str(), answer.put())))
      args->put_Response(answer.get());
    deferral->Complete();
    release();
  }
  void release() {
    deferral.reset();
    args.reset();
    environment.reset();
  }
};

void PendingRequests::add(const std::shared_ptr<Entry>& entry) {
  // Expired entries are pruned at each add, so the list holds only entries some responder still
  // keeps.
  std::erase_if(entries_, [](const std::weak_ptr<Entry>& e) { return e.expired(); });
  entries_.push_back(entry);
}

void PendingRequests::answer_all_unavailable() {
  HttpResponse unavailable;
  unavailable.status = 503;
  unavailable.reason = "Service Unavailable";
  // The list is taken whole. Entries already answered or released pass through complete without
  // effect.
  for (const std::weak_ptr<Entry>& weak : std::exchange(entries_, {}))
    if (std::shared_ptr<Entry> entry = weak.lock())
      entry->complete(unavailable);
}

namespace {

class DeferredResponder final : public Responder {
 public:
  DeferredResponder(UiThreadTarget ui, std::shared_ptr<PendingRequests::Entry> entry)
      : ui_(ui), entry_(std::move(entry)) {}

  // If the responder is dropped unanswered, the entry's references are let go on the UI thread;
  // the request stays pending.
  ~DeferredResponder() override {
    // Unanswered: the references are let go on the UI thread; the request stays pending.
    if (entry_)
      ui_.run([entry = std::move(entry_)]() mutable {
        entry->release();
        entry.reset();
      });
  }

  void respond(HttpResponse response) override {
    if (!entry_)
      return;
    // The entry is moved out, so a second respond does nothing and the destructor has nothing left
    // to release.
    ui_.run([entry = std::move(entry_), response = std::move(response)]() mutable {
      entry->complete(response);
      entry.reset();
    });
  }

 private:
  UiThreadTarget ui_;
  std::shared_ptr<PendingRequests::Entry> entry_;
};

}  // namespace

// Returns nullopt if the URI, method or any header cannot be read, and the caller answers that
// with 400.
std::optional<HttpRequest> read_request(ICoreWebView2WebResourceRequest* request) {
  if (request == nullptr)
    return std::nullopt;
  HttpRequest out;
  LPWSTR raw = nullptr;
  HRESULT hr = request->get_Uri(&raw);
  if (!take_string(hr, raw, out.url))
    return std::nullopt;
  raw = nullptr;
  hr = request->get_Method(&raw);
  if (!take_string(hr, raw, out.method))
    return std::nullopt;

  ComRef<ICoreWebView2HttpRequestHeaders> headers;
  if (FAILED(request->get_Headers(headers.put())) || !headers)
    return std::nullopt;
  ComRef<ICoreWebView2HttpHeadersCollectionIterator> it;
  if (FAILED(headers->GetIterator(it.put())) || !it)
    return std::nullopt;
  for (;;) {
    BOOL has = FALSE;
    if (FAILED(it->get_HasCurrentHeader(&has)))
      return std::nullopt;
    if (!has)
      break;
    LPWSTR name = nullptr;
    LPWSTR value = nullptr;
    hr = it->GetCurrentHeader(&name, &value);
    HttpHeader header;
    bool name_ok = take_string(hr, name, header.name);
    bool value_ok = take_string(hr, value, header.value);
    if (!name_ok || !value_ok)
      return std::nullopt;
    out.headers.push_back(std::move(header));
    BOOL next = FALSE;
    if (FAILED(it->MoveNext(&next)))
      return std::nullopt;
    if (!next)
      break;
  }

  ComRef<IStream> content;
  if (FAILED(request->get_Content(content.put())))
    return std::nullopt;
  // A POST, PUT or PATCH with no content counts as unreadable. Any other method without content
  // gets a reader over a null stream, which yields no bytes.
  if (!content && (out.method == "POST" || out.method == "PUT" || out.method == "PATCH"))
    return std::nullopt;
  // The reader holds a reference to the content stream, so the stream lives as long as the reader
  // does.
  out.body_reader = [content](std::size_t limit) { return read_stream(content.get(), limit); };
  return out;
}

ResponderPtr make_deferred_responder(UiThreadTarget ui, PendingRequests& pending,
                                     ComRef<ICoreWebView2Environment> environment,
                                     ComRef<ICoreWebView2WebResourceRequestedEventArgs> args,
                                     ComRef<ICoreWebView2Deferral> deferral) {
  auto entry = std::make_shared<PendingRequests::Entry>(
      PendingRequests::Entry{std::move(environment), std::move(args), std::move(deferral)});
  pending.add(entry);
  return std::make_unique<DeferredResponder>(ui, std::move(entry));
}

}  // namespace zorvik::webview2
