"""A small client of a Chromium's DevTools endpoint (a websocket, standard library only), for the
tests that act on a page the way a user would where no window takes input (the Chromium stand-in's
headless browser).

  with DevTools.from_profile(profile_folder) as browser:
      session = browser.attach(target_id)
      browser.click(session, "a.retry")
"""
import base64
import json
import os
import socket
import struct


class DevToolsError(Exception):
    pass


class DevTools:
    def __init__(self, port, path, timeout=30):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                           "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(1)
            if not chunk:
                raise DevToolsError("the endpoint closed the connection")
            head += chunk
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise DevToolsError("no websocket: " + head.decode(errors="replace"))
        self.next_id = 1

    @classmethod
    def from_profile(cls, profile):
        """The browser's endpoint, named in its profile's DevToolsActivePort."""
        with open(os.path.join(profile, "DevToolsActivePort")) as f:
            port, path = f.read().split()[:2]
        return cls(int(port), path)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.sock.close()

    def _read(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise DevToolsError("the endpoint closed the connection")
            data += chunk
        return data

    def _message(self):
        text = b""
        while True:
            first, second = self._read(2)
            length = second & 0x7F
            if length == 126:
                length = struct.unpack(">H", self._read(2))[0]
            elif length == 127:
                length = struct.unpack(">Q", self._read(8))[0]
            text += self._read(length)
            if first & 0x80:  # the last frame of the message
                return json.loads(text)

    def call(self, method, params=None, session=None):
        """Sends one command and returns its result; events on the way are dropped."""
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        self.next_id += 1
        data = json.dumps(message).encode()
        mask = os.urandom(4)
        if len(data) < 126:
            head = struct.pack(">BB", 0x81, 0x80 | len(data))
        elif len(data) < 65536:
            head = struct.pack(">BBH", 0x81, 0x80 | 126, len(data))
        else:
            head = struct.pack(">BBQ", 0x81, 0x80 | 127, len(data))
        self.sock.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))
        while True:
            answer = self._message()
            if answer.get("id") == message["id"]:
                if "error" in answer:
                    raise DevToolsError(f"{method}: {answer['error']}")
                return answer.get("result", {})

    def pages(self):
        return [t for t in self.call("Target.getTargets")["targetInfos"] if t["type"] == "page"]

    def attach(self, target_id):
        return self.call("Target.attachToTarget", {"targetId": target_id, "flatten": True})["sessionId"]

    def click(self, session, selector):
        """A press and release of the left button at the centre of the element, as the user's."""
        root = self.call("DOM.getDocument", {}, session)["root"]["nodeId"]
        node = self.call("DOM.querySelector", {"nodeId": root, "selector": selector}, session)["nodeId"]
        if not node:
            raise DevToolsError(f"no {selector} on the page")
        quad = self.call("DOM.getBoxModel", {"nodeId": node}, session)["model"]["content"]
        x, y = sum(quad[0::2]) / 4, sum(quad[1::2]) / 4
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent",
                      {"type": kind, "x": x, "y": y, "button": "left", "clickCount": 1}, session)
