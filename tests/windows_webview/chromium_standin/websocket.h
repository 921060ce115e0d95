#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace standin {

// Winsock, started once for the process.
bool winsock_ready();

// A WebSocket client (RFC 6455) for the browser's DevTools endpoint on the loopback interface:
// text messages, no extensions. One thread may send while another receives.
class WebSocket {
 public:
  // Connects to ws://127.0.0.1:<port><path>; empty, with `error` set, when that fails.
  static std::unique_ptr<WebSocket> connect(int port, const std::string& path, std::string& error);
  ~WebSocket();
  WebSocket(const WebSocket&) = delete;
  WebSocket& operator=(const WebSocket&) = delete;

  bool send_text(const std::string& text);
  // Blocks until a whole message has arrived; false once the connection has ended.
  bool receive(std::string& message);
  // Ends the connection; a receive blocked in another thread returns false.
  void shutdown();

 private:
  explicit WebSocket(std::uintptr_t socket) : socket_(socket) {}
  bool send_frame(int opcode, const std::string& payload);
  bool read_exact(void* into, std::size_t size);

  std::uintptr_t socket_;
  std::mutex sending_;
};

}  // namespace standin
