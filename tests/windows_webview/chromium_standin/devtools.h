#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "chromium_process.h"

namespace standin {

using nlohmann::json;

// The runtime's objects belong to the thread that created the environment (the program's UI
// thread): everything the browser says is handed to that thread's message queue.
void ui_thread_begins();
void post_to_ui(std::function<void()> task);

class WebSocket;

// One browser and its DevTools connection. Apart from `start`, used on the UI thread only.
class DevTools : public std::enable_shared_from_this<DevTools> {
 public:
  using Reply = std::function<void(const json& result, const std::string& error)>;
  using Listener = std::function<void(const std::string& method, const json& params)>;
  using Started = std::function<void(std::shared_ptr<DevTools>, std::string error)>;

  // Starts the browser and connects, off the UI thread; `done` runs on the UI thread.
  static void start(ChromiumLaunch launch, Started done);
  ~DevTools();

  // Sends a command to the browser (an empty session) or to one attached target.
  void call(const std::string& method, json params = json::object(),
            const std::string& session = {}, Reply reply = {});
  // The events of one session; a later listener replaces an earlier one.
  void listen(const std::string& session, Listener listener);
  void forget(const std::string& session);
  void on_exit(std::function<void()> handler);
  bool alive() const { return alive_; }
  const RunningChromium& process() const { return process_; }
  // Ends the browser; its exit is reported as any other.
  void shut_down();

 private:
  DevTools() = default;
  void dispatch(const std::string& text);
  void deliver(const std::string& text);
  void exited();

  RunningChromium process_;
  std::shared_ptr<WebSocket> socket_;
  bool alive_ = true;
  int next_id_ = 1;
  std::map<int, Reply> replies_;
  std::map<std::string, Listener> listeners_;
  std::vector<std::function<void()>> exit_handlers_;
};

}  // namespace standin
