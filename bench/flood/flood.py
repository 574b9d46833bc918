#!/usr/bin/env python3
"""Flood harness: how fast a program under test takes a torrent of received bytes, how much
memory it needs for it, whether its window keeps answering, and whether every byte arrived.

The harness plays the device. It makes a pseudo-terminal pair (the program opens the slave end
as a serial port) or listens on 127.0.0.1 (the program connects as a TCP client), starts the
program with the path or port filled into --cmd, waits until the program reports that it has
opened the connection, then writes the payload as fast as the program takes it. Meanwhile a
minimal X11 client of its own sends _NET_WM_PING to the program's window every --ping-interval
seconds; a toolkit answers from its GUI thread, so the round trip is how long the event loop was
busy. The harness starts its own Xvfb unless --display names one.

The program under test keeps a small report file up to date (bench/panel/vtx_panel_bench does
with --report):

    open=1 window=<X11 window id> rx=<bytes received> queued=<bytes not yet shown>
    <the last characters of what the program shows>

Per run it prints and (with --json) appends one record:
    ingest MB/s  payload / time until the last byte left the harness's side (pty: nothing left
                 in the slave's input queue; TCP: nothing left unacknowledged)
    e2e MB/s     payload / time until the program reported every byte received and shown
    CPU s/MB     user + system time of the program over the run, per MB of payload
    RSS MB       resident set at the start, its peak (VmHWM) and at the end
    ping ms      median, 95th percentile and maximum X11 ping round trip during the run
    check        the program's byte counter equals the payload size, and what it shows ends
                 with the end of the payload (text: the last line; binary: the last 64 bytes
                 as hex); with {log} in --cmd also the program's log file: after its header
                 it holds the payload exactly (text), or its hex rendering (--hex)
MB is 10^6 bytes. Only the Python standard library is used; Xvfb must be installed.

    bench/flood/flood.py --transport tcp --payload text --bytes 200M \\
        --cmd 'build/bench/panel/vtx_panel_bench --tcp 127.0.0.1:{port} --report {report}'
"""
import argparse
import fcntl
import json
import os
import random
import select
import shlex
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import tty

SIOCOUTQ = 0x5411  # unsent (unacknowledged) bytes of a TCP socket
TICKS = os.sysconf("SC_CLK_TCK")


# ----------------------------------------------------------------------------- payloads
def make_payload(kind, size, seed):
    """text: numbered 64-byte lines (size rounded up to whole lines); binary: seeded random
    bytes, so that the end is known."""
    if kind == "text":
        alphabet = b"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+/"
        lines = -(-size // 64)
        return b"".join(b"line %010d " % n + (alphabet * 2)[n % 64:n % 64 + 47] + b"\n"
                        for n in range(lines))
    return random.Random(seed).randbytes(size)


def parse_size(text):
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    text = text.strip().upper()
    if text and text[-1] in units:
        return int(float(text[:-1]) * units[text[-1]])
    return int(text)


def expected_tail(payload, kind, hex_view):
    """What the end of the program's view must read, without white space."""
    if hex_view:
        return payload[-64:].hex().upper()
    if kind == "text":  # the last line; a stamp may stand before each line
        return "".join(payload[:-1].rsplit(b"\n", 1)[-1].decode("ascii").split())
    return None  # binary shown as text: only the counter is checked


# ----------------------------------------------------------------------------- /proc
def cpu_seconds(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICKS
    except (OSError, IndexError, ValueError):
        return None


def memory_kb(pid, key):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


# ----------------------------------------------------------------------------- X11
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


# ----------------------------------------------------------------------------- Xvfb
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


# ----------------------------------------------------------------------------- the run
def read_report(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            head, _, tail = f.read().partition("\n")
    except OSError:
        return None
    fields = dict(item.split("=", 1) for item in head.split() if "=" in item)
    fields["tail"] = tail
    return fields


def log_matches(path, payload, kind, hex_view):
    """Whether the log file holds the payload byte for byte after its header (which ends with
    an empty line); None when it cannot be told (binary payload shown as text)."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return False
    if hex_view:
        body = data.partition(b"\n\n")[2]
        return b"".join(body.split()) == payload.hex().upper().encode()
    if kind == "text":
        return data.endswith(payload) and b"\n\n" in data[:len(data) - len(payload)] \
            and data.find(payload[:64]) == len(data) - len(payload)
    return None


def wait_for(predicate, timeout, step=0.02):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return None


def run_once(args, payload, display):
    workdir = tempfile.mkdtemp(prefix="vtx-flood-")
    report = os.path.join(workdir, "report.txt")
    subs = {"report": report, "tty": "", "port": "", "log": os.path.join(workdir, "traffic.log")}
    listener = master = slave = None
    if args.transport == "pty":
        master, slave = os.openpty()
        tty.setraw(slave)
        subs["tty"] = os.ttyname(slave)
    else:
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        subs["port"] = str(listener.getsockname()[1])

    env = dict(os.environ, DISPLAY=display)
    env.pop("QT_QPA_PLATFORM", None)
    command = args.cmd.format(**subs)
    program = subprocess.Popen(shlex.split(command), env=env, stdout=subprocess.DEVNULL,
                               stderr=open(os.path.join(workdir, "stderr.txt"), "wb"))
    record = {"transport": args.transport, "payload": args.payload, "bytes": len(payload),
              "cmd": command}
    conn = None
    try:
        if listener:
            listener.settimeout(args.open_timeout)
            conn, _ = listener.accept()
        opened = wait_for(lambda: (lambda r: r if r and r.get("open") == "1" and r.get("window")
                                   else None)(read_report(report)), args.open_timeout)
        if not opened:
            raise RuntimeError("the program did not report an open connection")
        window = int(opened["window"])
        time.sleep(args.settle)
        pid = program.pid
        cpu_start = cpu_seconds(pid)
        record["rss_start_mb"] = memory_kb(pid, "VmRSS") / 1000
        pinger = PingThread(display, window, args.ping_interval) if args.ping else None
        if pinger:
            pinger.start()

        start = time.monotonic()
        view = memoryview(payload)
        if conn:
            for at in range(0, len(payload), args.chunk):
                conn.sendall(view[at:at + args.chunk])
            left = lambda: struct.unpack("i", fcntl.ioctl(conn, SIOCOUTQ, b"\0" * 4))[0]
        else:
            at = 0
            while at < len(payload):
                select.select([], [master], [])
                at += os.write(master, view[at:at + args.chunk])
            left = lambda: struct.unpack("i", fcntl.ioctl(slave, termios.FIONREAD, b"\0" * 4))[0]
        wait_for(lambda: left() == 0, args.drain_timeout, 0.002)
        ingest = time.monotonic() - start

        def all_shown():
            r = read_report(report)
            if r and int(r.get("rx", -1)) >= len(payload) and r.get("queued") == "0":
                return r
            return None
        final = wait_for(all_shown, args.drain_timeout)
        e2e = time.monotonic() - start
        ping = pinger.result() if pinger else None
        final = final or read_report(report) or {}

        mb = len(payload) / 1e6
        record.update({
            "ingest_mbps": mb / ingest,
            "e2e_mbps": mb / e2e if final.get("rx") else 0.0,
            "cpu_s_per_mb": (cpu_seconds(pid) - cpu_start) / mb,
            "rss_peak_mb": memory_kb(pid, "VmHWM") / 1000,
            "rss_end_mb": memory_kb(pid, "VmRSS") / 1000,
            "ping": ping,
            "rx": int(final.get("rx", -1)),
        })
        want = expected_tail(payload, args.payload, args.hex)
        shown = "".join(final.get("tail", "").split())
        record["count_ok"] = record["rx"] == len(payload)
        record["tail_ok"] = None if want is None else shown.upper().endswith(want.upper()) \
            if args.hex else shown.endswith(want)
        record["log_ok"] = None
        if "{log}" in args.cmd:  # the program flushes its log every few seconds
            record["log_ok"] = wait_for(lambda: log_matches(subs["log"], payload, args.payload,
                                                            args.hex), args.log_timeout, 0.25)
        record["ok"] = record["count_ok"] and record["tail_ok"] is not False \
            and record["log_ok"] is not False
    finally:
        program.terminate()
        try:
            program.wait(5)
        except subprocess.TimeoutExpired:
            program.kill()
        for fd in (master, slave):
            if fd is not None:
                os.close(fd)
        for s in (conn, listener):
            if s:
                s.close()
    return record


def describe(r):
    ping = r.get("ping")
    ping_text = "%.0f / %.0f / %.0f" % (ping["median"], ping["p95"], ping["max"]) if ping else "-"
    check = "ok" if r["ok"] else "LOST: rx %d of %d, tail %s, log %s" % (
        r["rx"], r["bytes"], r["tail_ok"], r.get("log_ok"))
    if r["ok"] and r.get("log_ok"):
        check = "ok, log ok"
    return ("| %s, %s | %.0f MB | %.1f / %.1f | %.3f | %.0f -> %.0f (%.0f) | %s | %s |" % (
        r["transport"], r["payload"], r["bytes"] / 1e6, r["ingest_mbps"], r["e2e_mbps"],
        r["cpu_s_per_mb"], r["rss_start_mb"], r["rss_peak_mb"], r["rss_end_mb"], ping_text,
        check))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--cmd", required=True,
                    help="program under test; {tty}, {port}, {report} and {log} are filled in")
    ap.add_argument("--transport", choices=["pty", "tcp"], default="pty")
    ap.add_argument("--payload", choices=["text", "binary"], default="text")
    ap.add_argument("--hex", action="store_true", help="the program shows the bytes as hex")
    ap.add_argument("--bytes", default="64M", help="payload size, K/M/G suffixes (default 64M)")
    ap.add_argument("--runs", type=int, default=1)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--chunk", type=int, default=65536, help="bytes per write")
    ap.add_argument("--display", help="X display to use instead of a fresh Xvfb")
    ap.add_argument("--no-ping", dest="ping", action="store_false")
    ap.add_argument("--ping-interval", type=float, default=0.02, help="seconds (default 0.02)")
    ap.add_argument("--open-timeout", type=float, default=30)
    ap.add_argument("--drain-timeout", type=float, default=300)
    ap.add_argument("--log-timeout", type=float, default=20,
                    help="seconds to wait for the log file to be complete (default 20)")
    ap.add_argument("--settle", type=float, default=1.0, help="pause after open, seconds")
    ap.add_argument("--json", help="append one JSON record per run to this file")
    args = ap.parse_args()

    payload = make_payload(args.payload, parse_size(args.bytes), args.seed)
    xvfb = None
    display = args.display
    if not display:
        xvfb, display = start_xvfb()
    try:
        print("| transport, payload | size | MB/s ingest / e2e | CPU s/MB "
              "| RSS MB start -> peak (end) | ping ms median / p95 / max | check |")
        print("|---|---|---|---|---|---|---|")
        failed = False
        for _ in range(args.runs):
            record = run_once(args, payload, display)
            print(describe(record), flush=True)
            failed = failed or not record["ok"]
            if args.json:
                with open(args.json, "a") as f:
                    f.write(json.dumps(record) + "\n")
        return 1 if failed else 0
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait(5)


if __name__ == "__main__":
    sys.exit(main())
