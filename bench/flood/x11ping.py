"""The X11 side of the benchmark harnesses: a private Xvfb, a minimal X11 client that sends
_NET_WM_PING to a program's window and times the answer, finding the window a process made
(for programs that do not report it) and clicking into it (for programs that open their port
only from a button) or sizing it. Only the Python standard library is used."""
import os
import select
import socket
import statistics
import struct
import subprocess
import threading
import time


class X11Pinger:
    """Speaks just enough of the X11 protocol to send _NET_WM_PING to a window and to hear
    the answer the toolkit sends to the root window."""

    def __init__(self, display):
        number = display.split(":", 1)[1].split(".")[0]
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(f"/tmp/.X11-unix/X{number}")
        # Little-endian, protocol 11.0, no authorization (the harness's own Xvfb has none).
        self.sock.sendall(struct.pack("<BxHHHHxx", ord("l"), 11, 0, 0, 0))
        head = self._read(8)
        if head[0] != 1:
            raise RuntimeError("the X server refused the connection")
        body = self._read(struct.unpack_from("<H", head, 6)[0] * 4)
        vendor_length = struct.unpack_from("<H", body, 16)[0]
        formats = body[21]
        screens_at = 32 + (vendor_length + 3) // 4 * 4 + 8 * formats
        self.root = struct.unpack_from("<I", body, screens_at)[0]
        self.pending = b""
        self.protocols = self._atom(b"WM_PROTOCOLS")
        self.ping = self._atom(b"_NET_WM_PING")
        # Hear what is sent to the root window: Qt answers with StructureNotify (and
        # SubstructureRedirect), other toolkits with SubstructureNotify.
        self.sock.sendall(struct.pack("<BxHIII", 2, 4, self.root, 0x800, 0x20000 | 0x80000))
        self.sent = {}    # stamp -> time sent
        self.rtts = []
        self.stamp = 0

    def _read(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise RuntimeError("the X server closed the connection")
            data += chunk
        return data

    def _atom(self, name):
        padded = name + b"\0" * (-len(name) % 4)
        self.sock.sendall(struct.pack("<BBHHxx", 16, 0, 2 + len(padded) // 4, len(name)) + padded)
        while True:
            packet = self._read(32)
            if packet[0] == 1:  # the reply
                extra = struct.unpack_from("<I", packet, 4)[0]
                if extra:
                    self._read(extra * 4)
                return struct.unpack_from("<I", packet, 8)[0]
            if packet[0] == 0:
                raise RuntimeError(f"X11 error {packet[1]} interning {name!r}")

    def _request(self, data):
        """Sends one request and returns its reply (32 bytes plus the tail), or None on an
        error. Events that arrive meanwhile are kept for collect()."""
        self.sock.sendall(data)
        while True:
            packet = self._read(32)
            if packet[0] == 1:
                return packet + self._read(struct.unpack_from("<I", packet, 4)[0] * 4)
            if packet[0] == 0:
                return None
            self.pending += packet

    def _round_trip(self):
        """GetInputFocus: once it is answered, the server has handled every request before."""
        self._request(struct.pack("<BxH", 43, 1))

    def _children(self, window):
        reply = self._request(struct.pack("<BxHI", 15, 2, window))  # QueryTree
        if not reply:
            return []
        count = struct.unpack_from("<H", reply, 16)[0]
        return list(struct.unpack_from("<%dI" % count, reply, 32))

    def _property(self, window, atom):
        """The values of a 32-bit property (any type), or []."""
        reply = self._request(struct.pack("<BxHIIIII", 20, 6, window, atom, 0, 0, 1024))
        if not reply or reply[1] != 32:
            return []
        count = struct.unpack_from("<I", reply, 16)[0]
        return list(struct.unpack_from("<%dI" % count, reply, 32))

    def windows_of(self, pids):
        """Top-level windows whose _NET_WM_PID is one of pids and that take _NET_WM_PING."""
        wm_pid = self._atom(b"_NET_WM_PID")
        found = []
        for window in self._children(self.root):
            if set(self._property(window, wm_pid)) & set(pids) \
                    and self.ping in self._property(window, self.protocols):
                found.append(window)
        return found

    def viewable(self, window):
        reply = self._request(struct.pack("<BxHI", 3, 2, window))  # GetWindowAttributes
        return bool(reply) and reply[26] == 2  # map state IsViewable

    def answers(self, window, timeout):
        """Whether the window's toolkit answers a ping within timeout seconds: then its event
        loop runs and has handled what came before, such as the window being shown."""
        deadline = time.monotonic() + timeout
        self.send(window)
        while self.sent and time.monotonic() < deadline:
            self.collect(0.05)
        return not self.sent

    def position(self, window):
        """Where the window's top-left corner is on the screen."""
        reply = self._request(struct.pack("<BxHIIhh", 40, 4, window, self.root, 0, 0))
        if not reply:
            raise RuntimeError("the window is gone")
        return struct.unpack_from("<hh", reply, 12)

    def size(self, window):
        """The window's width and height."""
        reply = self._request(struct.pack("<BxHI", 14, 2, window))  # GetGeometry
        if not reply:
            raise RuntimeError("the window is gone")
        return struct.unpack_from("<HH", reply, 16)

    def resize(self, window, width, height):
        """Asks for another size, as a window manager would (the harness's Xvfb has none, so
        the server applies it at once and tells the toolkit)."""
        self.sock.sendall(struct.pack("<BxHIHxxII", 12, 5, window, 0x4 | 0x8, width, height))
        self._round_trip()

    def click(self, window, x, y, button=1):
        """Moves the pointer to (x, y) in the window and clicks, through the XTEST extension:
        the server makes the events as for a person's mouse (toolkits may ignore events that a
        client sends)."""
        name = b"XTEST"
        padded = name + b"\0" * (-len(name) % 4)
        reply = self._request(struct.pack("<BxHHxx", 98, 2 + len(padded) // 4, len(name))
                              + padded)  # QueryExtension
        if not reply or not reply[8]:
            raise RuntimeError("the X server has no XTEST extension")
        major = reply[9]
        left, top = self.position(window)

        def fake(kind, detail, at=(0, 0)):
            self.sock.sendall(struct.pack("<BBHBBxxIIxxxxxxxxhhxxxxxxxx", major, 2, 9, kind,
                                          detail, 0, self.root, at[0], at[1]))
        fake(6, 0, (left + x, top + y))  # MotionNotify, absolute
        fake(4, button)                  # ButtonPress
        fake(5, button)                  # ButtonRelease
        self._round_trip()

    def send(self, window):
        self.stamp += 1
        event = struct.pack("<BBHII5I", 33, 32, 0, window, self.protocols,
                            self.ping, self.stamp, window, 0, 0)
        # SendEvent with an empty mask: delivered to the client that made the window.
        self.sock.sendall(struct.pack("<BBHII", 25, 0, 11, window, 0) + event)
        self.sent[self.stamp] = time.monotonic()

    def collect(self, timeout):
        ready, _, _ = select.select([self.sock], [], [], timeout)
        if not ready:
            return
        self.pending += self.sock.recv(65536)
        now = time.monotonic()
        while len(self.pending) >= 32:
            packet, self.pending = self.pending[:32], self.pending[32:]
            if packet[0] == 1:  # a reply with a tail (not expected after set-up)
                extra = struct.unpack_from("<I", packet, 4)[0] * 4
                self.pending = self.pending[extra:]
                continue
            if packet[0] & 0x7F != 33:
                continue
            data = struct.unpack_from("<5I", packet, 12)
            if data[0] == self.ping and data[1] in self.sent:
                self.rtts.append((now - self.sent.pop(data[1])) * 1000)

    def unanswered_ms(self):
        """Pings still out count with the time they have waited so far."""
        now = time.monotonic()
        return [(now - t) * 1000 for t in self.sent.values()]


class PingThread(threading.Thread):
    def __init__(self, display, window, interval):
        super().__init__(daemon=True)
        self.pinger = X11Pinger(display)
        self.window = window
        self.interval = interval
        self.stop = threading.Event()

    def run(self):
        next_ping = time.monotonic()
        while not self.stop.is_set():
            now = time.monotonic()
            # One ping in flight at a time: a blocked event loop is one long round trip.
            if now >= next_ping and not self.pinger.sent:
                self.pinger.send(self.window)
                next_ping = now + self.interval
            self.pinger.collect(min(self.interval, 0.01))

    def result(self):
        self.stop.set()
        self.join(2)
        rtts = self.pinger.rtts + self.pinger.unanswered_ms()
        if not rtts:
            return None
        rtts.sort()
        return {"pings": len(rtts), "median": statistics.median(rtts),
                "p95": rtts[min(len(rtts) - 1, int(len(rtts) * 0.95))], "max": rtts[-1]}


def start_xvfb():
    for number in range(140, 200):
        if os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock"):
            continue
        proc = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1600x1000x24",
                                 "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                return proc, f":{number}"
            if proc.poll() is not None:
                break
            time.sleep(0.05)
        proc.kill()
    raise RuntimeError("could not start Xvfb")
