/*
 * Runs one browser process and its DevTools connection, and delivers every callback on the UI
 * thread through a task window. start launches the browser and connects on a worker thread. It
 * then leaves two detached threads: one reads the socket and posts each message to dispatch, the
 * other waits for the process to end. Both threads finish by posting exited, which acts only once.
 * call numbers each command and files its reply by id; deliver returns replies by id and sends
 * events to the listener of their sessionId. The threads hold only weak references, so tasks
 * posted after destruction do nothing.
 */
#include "devtools.h"

#include <thread>

#include "standin_com.h"
#include "websocket.h"

namespace standin {
namespace {

// Created by the first ui_thread_begins. Its messages go to the queue of the thread that created
// it, so that call must come on the UI thread before anything is posted.
HWND task_window = nullptr;

}  // namespace

void ui_thread_begins() {
  if (!task_window)
    task_window = make_task_window(L"Chromium Stand-in Tasks");
}

void post_to_ui(std::function<void()> task) {
  post_task(task_window, std::move(task));
}

void DevTools::start(ChromiumLaunch launch, Started done) {
  std::thread([launch = std::move(launch), done = std::move(done)] {
    std::shared_ptr<DevTools> devtools(new DevTools());
    std::string error;
    if (start_chromium(launch, devtools->process_, error)) {
      std::unique_ptr<WebSocket> socket =
          WebSocket::connect(devtools->process_.port, devtools->process_.path, error);
      devtools->socket_ = std::move(socket);
    }
    if (!devtools->socket_) {
      // Whatever was started ends with its process.
      if (devtools->process_.process)
        TerminateProcess(devtools->process_.process, 1);
      post_to_ui([done, error] { done(nullptr, error); });
      return;
    }
    std::weak_ptr<DevTools> weak = devtools;
    // The reader keeps its own share of the socket. The destructor's shutdown is what makes
    // receive fail and the loop end.
    std::thread([weak, socket = devtools->socket_] {
      std::string message;
      while (socket->receive(message))
        post_to_ui([weak, message] {
          if (auto alive = weak.lock())
            alive->dispatch(message);
        });
      post_to_ui([weak] {
        if (auto alive = weak.lock())
          alive->exited();
      });
    }).detach();
    // The browser's exit, seen from its process rather than from its connection.
    HANDLE process = nullptr;
    // A duplicate with SYNCHRONIZE access only, which this watcher closes itself, apart from the
    // destructor closing process_.process.
    DuplicateHandle(GetCurrentProcess(), devtools->process_.process, GetCurrentProcess(), &process,
                    SYNCHRONIZE, FALSE, 0);
    std::thread([weak, process] {
      WaitForSingleObject(process, INFINITE);
      CloseHandle(process);
      post_to_ui([weak] {
        if (auto alive = weak.lock())
          alive->exited();
      });
    }).detach();
    post_to_ui([done, devtools] { done(devtools, {}); });
  }).detach();
}

DevTools::~DevTools() {
  if (socket_)
    socket_->shutdown();
  if (process_.process)
    CloseHandle(process_.process);
}

void DevTools::call(const std::string& method, json params, const std::string& session,
                    Reply reply) {
  if (!alive_) {
    if (reply)
      reply(json::object(), "the browser has exited");
    return;
  }
  const int id = next_id_++;
  json message = {{"id", id}, {"method", method}, {"params", std::move(params)}};
  if (!session.empty())
    message["sessionId"] = session;
  if (reply)
    replies_[id] = std::move(reply);
  // A failed send keeps the reply filed, and exited later answers it with the exit error.
  if (!socket_->send_text(message.dump())) {
    socket_->shutdown();  // the reader reports the end
  }
}

void DevTools::listen(const std::string& session, Listener listener) {
  listeners_[session] = std::move(listener);
}

void DevTools::forget(const std::string& session) {
  listeners_.erase(session);
}

void DevTools::on_exit(std::function<void()> handler) {
  exit_handlers_.push_back(std::move(handler));
}

void DevTools::shut_down() {
  TerminateProcess(process_.process, 1);
}

void DevTools::dispatch(const std::string& text) {
  // What the browser says is outside input to this runtime: a message it cannot read is recorded
  // and dropped, not let through the program's message loop.
  try {
    deliver(text);
  } catch (const std::exception& e) {
    record({"unreadable-message", e.what(), text.substr(0, 300)});
  }
}

void DevTools::deliver(const std::string& text) {
  // Malformed text comes back discarded and is ignored. An id that is not an integer still throws
  // from get<int> into dispatch's catch.
  json message = json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object())
    return;
  if (message.contains("id")) {
    auto it = replies_.find(message["id"].get<int>());
    if (it == replies_.end())
      return;
    // Taken out of the map before it runs, so a reply that makes further calls, or that leads to
    // exited, never meets its own entry.
    Reply reply = std::move(it->second);
    replies_.erase(it);
    if (message.contains("error"))
      reply(json::object(), message["error"].value("message", std::string("error")));
    else
      reply(message.value("result", json::object()), {});
    return;
  }
  const std::string session = message.value("sessionId", std::string());
  auto it = listeners_.find(session);
  if (it == listeners_.end())
    return;
  Listener listener = it->second;  // may replace or remove itself
  listener(message.value("method", std::string()), message.value("params", json::object()));
}

void DevTools::exited() {
  if (!alive_)
    return;
  alive_ = false;
  socket_->shutdown();
  // Both lists are emptied before any callback runs, and alive_ is already false. A callback's new
  // call is therefore refused at once rather than left waiting.
  for (auto& [id, reply] : std::exchange(replies_, {}))
    reply(json::object(), "the browser has exited");
  for (auto& handler : std::exchange(exit_handlers_, {}))
    handler();
}

}  // namespace standin
