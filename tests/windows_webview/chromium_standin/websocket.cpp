/*
 * Implements a small WebSocket client over blocking Winsock TCP to the loopback address. connect
 * opens the socket, sends an HTTP upgrade with a random key, reads the reply head up to the blank
 * line, and checks only the 101 status. send_text sends a single final, masked text frame. A mutex
 * keeps concurrent writes of whole frames from interleaving. receive gathers fragments until the
 * final bit, unmasks them, answers pings and skips pongs, and treats a close frame or any failed
 * read as the end of the connection.
 */
#include "websocket.h"

// Winsock before windows.h, which would otherwise bring the older socket header.
#include <winsock2.h>
#include <ws2tcpip.h>
//
#include <windows.h>

#include <random>
#include <vector>

#include "support/base64.h"

namespace standin {
namespace {

// Frame opcodes as RFC 6455 numbers them.
constexpr int kText = 0x1;
constexpr int kClose = 0x8;
constexpr int kPing = 0x9;
constexpr int kPong = 0xA;

// Supplies the 16-byte handshake key (24 characters once base64-encoded) and each frame's 4-byte
// mask.
std::vector<std::uint8_t> random_bytes(std::size_t count) {
  static std::random_device source;
  std::vector<std::uint8_t> out(count);
  for (auto& byte : out)
    byte = static_cast<std::uint8_t>(source());
  return out;
}

// send may write only part of the buffer, so the loop resends the rest. An error or a zero count
// gives false.
bool send_all(SOCKET s, const char* data, std::size_t size) {
  while (size > 0) {
    int sent = send(s, data, static_cast<int>(size), 0);
    if (sent <= 0)
      return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

}  // namespace

// Initialised once on first use, and the result is kept, so a failed startup is never retried.
bool winsock_ready() {
  static const bool ok = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ok;
}

std::unique_ptr<WebSocket> WebSocket::connect(int port, const std::string& path,
                                              std::string& error) {
  if (!winsock_ready()) {
    error = "Winsock did not start";
    return nullptr;
  }
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    error = "no socket: " + std::to_string(WSAGetLastError());
    return nullptr;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  // Only the loopback address is ever reached.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    error =
        "cannot connect to port " + std::to_string(port) + ": " + std::to_string(WSAGetLastError());
    closesocket(s);
    return nullptr;
  }
  BOOL on = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  // Wrapping the socket before the handshake means every later early return closes it through the
  // destructor.
  std::unique_ptr<WebSocket> ws(new WebSocket(s));

  const std::string key = zorvik::testing::base64_encode(random_bytes(16));
  const std::string request = "GET " + path +
                              " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                              "Sec-WebSocket-Key: " +
                              key + "\r\nSec-WebSocket-Version: 13\r\n\r\n";
  if (!send_all(s, request.data(), request.size())) {
    error = "the handshake could not be sent";
    return nullptr;
  }
  // The answer's head, byte by byte so that nothing of the first frame is taken with it. The
  // endpoint is the one the browser wrote into its own profile, so its status line suffices.
  std::string head;
  // Reading stops at 8192 bytes even without a blank line, and the status check below then
  // decides.
  while (head.size() < 8192 && head.find("\r\n\r\n") == std::string::npos) {
    char c;
    if (!ws->read_exact(&c, 1)) {
      error = "the handshake was not answered";
      return nullptr;
    }
    head += c;
  }
  // A reply starting "HTTP/1.1 101 Switching Protocols" passes. Anything else, such as "HTTP/1.1
  // 404 Not Found", fails, and its first line goes into the error.
  if (head.compare(0, 12, "HTTP/1.1 101") != 0) {
    error = "the handshake was refused: " + head.substr(0, head.find("\r\n"));
    return nullptr;
  }
  return ws;
}

WebSocket::~WebSocket() {
  closesocket(static_cast<SOCKET>(socket_));
}

// Shutting down both directions makes a recv blocked in another thread fail. The handle itself
// stays open until the destructor.
void WebSocket::shutdown() {
  ::shutdown(static_cast<SOCKET>(socket_), SD_BOTH);
}

// recv may deliver less than asked for. An orderly close (0) or an error ends with false.
bool WebSocket::read_exact(void* into, std::size_t size) {
  auto* at = static_cast<char*>(into);
  while (size > 0) {
    int got = recv(static_cast<SOCKET>(socket_), at, static_cast<int>(size), 0);
    if (got <= 0)
      return false;
    at += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// The first byte is the FIN bit with the opcode; the second is the mask bit with the length. A
// 5-byte payload gives 0x85. A 300-byte payload gives 0xFE followed by 0x01 0x2C. 65536 bytes or
// more gives 0xFF followed by 8 big-endian bytes.
bool WebSocket::send_frame(int opcode, const std::string& payload) {
  std::string frame;
  frame += static_cast<char>(0x80 | opcode);
  const std::uint64_t size = payload.size();
  if (size < 126) {
    frame += static_cast<char>(0x80 | size);
  } else if (size < 65536) {
    frame += static_cast<char>(0x80 | 126);
    frame += static_cast<char>(size >> 8);
    frame += static_cast<char>(size);
  } else {
    frame += static_cast<char>(0x80 | 127);
    for (int shift = 56; shift >= 0; shift -= 8)
      frame += static_cast<char>(size >> shift);
  }
  // A client masks every frame it sends.
  const std::vector<std::uint8_t> mask = random_bytes(4);
  frame.append(reinterpret_cast<const char*>(mask.data()), 4);
  const std::size_t start = frame.size();
  frame += payload;
  for (std::size_t i = 0; i < payload.size(); ++i)
    frame[start + i] = static_cast<char>(frame[start + i] ^ mask[i % 4]);
  // The lock covers only the write, so frames are built unlocked and go out whole.
  std::lock_guard<std::mutex> held(sending_);
  return send_all(static_cast<SOCKET>(socket_), frame.data(), frame.size());
}

bool WebSocket::send_text(const std::string& text) {
  return send_frame(kText, text);
}

// Control frames may arrive between fragments and do not disturb the text being gathered. For
// example, "ab" without FIN followed by "c" with FIN yields "abc".
bool WebSocket::receive(std::string& message) {
  message.clear();
  for (;;) {
    std::uint8_t head[2];
    if (!read_exact(head, 2))
      return false;
    const int opcode = head[0] & 0x0F;
    const bool final = (head[0] & 0x80) != 0;
    std::uint64_t size = head[1] & 0x7F;
    // 126 announces a 16-bit length and 127 a 64-bit length, both big-endian.
    if (size == 126 || size == 127) {
      std::uint8_t extended[8];
      const int count = size == 126 ? 2 : 8;
      if (!read_exact(extended, static_cast<std::size_t>(count)))
        return false;
      size = 0;
      for (int i = 0; i < count; ++i)
        size = (size << 8) | extended[i];
    }
    // Server frames normally arrive unmasked, and the zero mask makes the XOR below leave them
    // unchanged.
    std::uint8_t mask[4] = {0, 0, 0, 0};
    if ((head[1] & 0x80) != 0 && !read_exact(mask, 4))
      return false;
    std::string payload(static_cast<std::size_t>(size), '\0');
    if (size > 0 && !read_exact(payload.data(), payload.size()))
      return false;
    for (std::size_t i = 0; i < payload.size(); ++i)
      payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
    // A close frame ends receiving without an answering close frame.
    if (opcode == kClose)
      return false;
    if (opcode == kPing) {
      send_frame(kPong, payload);
      continue;
    }
    if (opcode == kPong)
      continue;
    message += payload;  // a text frame or its continuation
    if (final)
      return true;
  }
}

}  // namespace standin
