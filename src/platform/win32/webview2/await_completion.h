#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>
#include <utility>

#include "platform/win32/webview2/com_object.h"

// The nested wait of a web view's creation: an asynchronous runtime call is started with a
// completion handler, and the UI thread runs a message loop (take, translate, dispatch) until the
// handler is called, so that windows stay responsive meanwhile.
//
//   auto made = await_completion<ControllerCompleted, ICoreWebView2Controller>(
//       host, [&](auto* handler) { return environment->CreateCoreWebView2Controller(host, handler);
//       },
//       [](ICoreWebView2Controller* late) { late->Close(); });
//   if (made.interrupted) ...       // the host went away, or the program began to quit
//   if (FAILED(made.error)) ...     // the call's, the completion's or the wait's own failure
//
// UI thread only.

namespace zorvik::webview2 {

// How a nested loop ended.
enum class Wait { Done, Interrupted, Failed };

// Takes, translates and dispatches messages until `done`. It ends early, as interrupted, once
// `host` is null (the host window was destroyed: its window closed) or a quit request shows up;
// the quit is put back for the outer loop.
Wait pump_until(const bool& done, const HWND& host);

template <class Result>
struct Awaited {
  bool interrupted = false;
  HRESULT error = S_OK;
  ComRef<Result> result;  // set when the completion brought one and nothing failed
};

namespace internal {

template <class Result>
struct Completion {
  bool done = false;
  bool abandoned = false;  // the waiter went away: a late result is let go at once
  HRESULT error = S_OK;
  ComRef<Result> result;
};

// Held only by the completion handler: when the runtime releases the handler without calling
// it, the wait ends with E_ABORT instead of never.
template <class Result>
struct CompletionWatch {
  std::shared_ptr<Completion<Result>> state;
  explicit CompletionWatch(std::shared_ptr<Completion<Result>> s) : state(std::move(s)) {}
  CompletionWatch(const CompletionWatch&) = delete;
  CompletionWatch& operator=(const CompletionWatch&) = delete;
  ~CompletionWatch() {
    if (!state->done) {
      state->done = true;
      state->error = E_ABORT;
    }
  }
};

}  // namespace internal

// Starts the call with `start(handler)` and waits for `Completed` (a Handler<> whose Invoke takes
// the error and the result) in the nested loop. A result that arrives after the wait was given up
// is passed to `let_go_late` (when given) and released.
template <class Completed, class Result, class Start>
Awaited<Result> await_completion(const HWND& host, Start&& start,
                                 void (*let_go_late)(Result*) = nullptr) {
  auto state = std::make_shared<internal::Completion<Result>>();
  auto watch = std::make_shared<internal::CompletionWatch<Result>>(state);
  auto handler = Completed::make([state, watch, let_go_late](HRESULT error, auto result) {
    constexpr bool kBringsResult = std::is_convertible_v<decltype(result), Result*>;
    if (state->abandoned) {
      if constexpr (kBringsResult)
        if (SUCCEEDED(error) && result && let_go_late)
          let_go_late(result);
      return S_OK;
    }
    if (state->done)
      return S_OK;
    state->done = true;
    state->error = error;
    if constexpr (kBringsResult)
      if (SUCCEEDED(error))
        state->result = ComRef<Result>::retain(result);
    return S_OK;
  });
  watch.reset();
  const HRESULT started = std::forward<Start>(start)(handler.get());
  handler.reset();  // the runtime's reference alone keeps it now

  Awaited<Result> awaited;
  const Wait wait = FAILED(started) ? Wait::Failed : pump_until(state->done, host);
  if (wait != Wait::Done) {
    state->abandoned = true;
    state->result.reset();
    awaited.interrupted = wait == Wait::Interrupted;
    if (!awaited.interrupted)
      awaited.error = FAILED(started) ? started : HRESULT_FROM_WIN32(GetLastError());
    return awaited;
  }
  awaited.error = state->error;
  if (SUCCEEDED(awaited.error))
    awaited.result = std::move(state->result);
  return awaited;
}

}  // namespace zorvik::webview2
