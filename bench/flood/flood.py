#!/usr/bin/env python3
"""Flood harness: how fast a program under test takes a torrent of received bytes, or what a
steady everyday rate costs it; how much memory it needs, whether its window keeps answering,
and whether every byte arrived.

The harness plays the device. It makes pseudo-terminal pairs (the program opens the slave ends
as serial ports) or listens on 127.0.0.1 (the program connects as a TCP client), starts the
program with the paths or port filled into --cmd, waits until the program has opened the
connection, then writes the payload: as fast as the program takes it (a flood), or with
--rate R --duration S as numbered 60-byte text lines at R bytes per second for S seconds.
Meanwhile a minimal X11 client of its own sends _NET_WM_PING to the program's window every
--ping-interval seconds; a toolkit answers from its GUI thread, so the round trip is how long
the event loop was busy. The harness starts its own Xvfb unless --display names one.

A program of this project keeps a small report file up to date (bench/panel/vtx_panel_bench
does with --report):

    open=1 window=<X11 window id> rx=<bytes received> queued=<bytes not yet shown>
    <the last characters of what the program shows>

Any other program (a peer, or the veltrix application itself) runs with --peer: it has opened
the connection once its process holds every slave end open (one that opens its port only from
a button gets a click on it first, --click X,Y); its window is the top-level window whose
_NET_WM_PID is the program's; it is done once nothing is left in the pseudo-terminal and its
processor time has stopped growing. Bytes are checked through a log file the program writes
({log} in --cmd, with --log-check) or, for a console program run with --console in a terminal
of the harness, through what it prints; otherwise they are "not checked".

Per run it prints and (with --json) appends one record:
    ingest MB/s  payload / time until the last byte left the harness's side (pty: nothing left
                 in the slave's input queue; TCP: nothing left unacknowledged)
    e2e MB/s     payload / time until the program reported every byte received and shown
                 (--peer: until its processor time stopped growing)
    CPU s/MB     user + system time of the program's processes over the run, per MB of payload
    CPU %        (--rate) user + system time while the lines were sent, % of one core
    X server     (--rate) the same for the harness's own Xvfb, which draws for the toolkits
                 that leave text and scrolling to the server ("-" with --display)
    RSS MB       resident set at the start, its peak (VmHWM) and at the end
    ping ms      median, 95th percentile and maximum X11 ping round trip during the run
    check        the program's byte counter equals the payload size, and what it shows ends
                 with the end of the payload (text: the last line; binary: the last 64 bytes
                 as hex); with {log} in --cmd also the program's log file: after its header
                 it holds the payload exactly (text), or its hex rendering (--hex);
                 --peer: the log or terminal output ends with the whole payload
MB is 10^6 bytes. Only the Python standard library is used; Xvfb must be installed.

    bench/flood/flood.py --transport tcp --payload text --bytes 200M \\
        --cmd 'build/bench/panel/vtx_panel_bench --tcp 127.0.0.1:{port} --report {report}'
    bench/flood/flood.py --rate 9k --duration 60 \\
        --cmd 'build/bench/panel/vtx_panel_bench --serial {tty} --report {report}'
    bench/flood/flood.py --peer --console --rate 9k --duration 60 --cmd 'picocom -b 115200 {tty}'
"""
import argparse
import fcntl
import json
import os
import random
import select
import shlex
import socket
import struct
import sys
import tempfile
import termios
import time
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program as prog  # noqa: E402
from x11ping import PingThread, X11Pinger, start_xvfb  # noqa: E402

SIOCOUTQ = 0x5411  # unsent (unacknowledged) bytes of a TCP socket
RATE_LINE = 60     # bytes per line at a steady rate


# ----------------------------------------------------------------------------- payloads
def make_payload(kind, size, seed, width=64):
    """text: numbered lines of `width` bytes (size rounded up to whole lines); binary: seeded
    random bytes, so that the end is known."""
    if kind == "text":
        alphabet = b"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+/"
        lines = -(-size // width)
        fill = width - 17
        return b"".join(b"line %010d " % n + (alphabet * 2)[n % 64:n % 64 + fill] + b"\n"
                        for n in range(lines))
    return random.Random(seed).randbytes(size)


def make_burst(size):
    """Text lines that come before a steady rate's payload and differ from all of its lines."""
    lines = -(-parse_size(size) // RATE_LINE)
    return b"".join(b"burst %010d %s\n" % (n, b"=" * (RATE_LINE - 18)) for n in range(lines))


def parse_rate(text):
    """Bytes per second; k and M are decimal (9k = 9000), as device rates are given."""
    units = {"K": 1e3, "M": 1e6}
    text = text.strip().upper()
    if text and text[-1] in units:
        return float(text[:-1]) * units[text[-1]]
    return float(text)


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


def wait_for(predicate, timeout, step=0.02):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return None


class Device:
    """The harness's side of the connection: `count` pseudo-terminal pairs, or one TCP
    listener on 127.0.0.1. Every pseudo-terminal gets the same bytes."""

    def __init__(self, transport, count=1):
        self.masters, self.slaves, self.paths = [], [], []
        self.listener = self.conn = None
        if transport == "pty":
            for _ in range(count):
                master, slave = os.openpty()
                tty.setraw(slave)
                self.masters.append(master)
                self.slaves.append(slave)
                self.paths.append(os.ttyname(slave))
        else:
            self.listener = socket.socket()
            self.listener.bind(("127.0.0.1", 0))
            self.listener.listen(1)

    def substitutions(self):
        return {"tty": self.paths[0] if self.paths else "", "ttys": ",".join(self.paths),
                "port": str(self.listener.getsockname()[1]) if self.listener else ""}

    def channels(self):
        return max(1, len(self.masters))

    def accept(self, timeout):
        if self.listener:
            self.listener.settimeout(timeout)
            self.conn, _ = self.listener.accept()

    def write(self, data, chunk=65536):
        """Writes data to every channel, as fast as they take it."""
        if self.conn:
            view = memoryview(data)
            for at in range(0, len(data), chunk):
                self.conn.sendall(view[at:at + chunk])
            return
        view = memoryview(data)
        sent = {fd: 0 for fd in self.masters}
        while sent:
            _, writable, _ = select.select([], list(sent), [])
            for fd in writable:
                sent[fd] += os.write(fd, view[sent[fd]:sent[fd] + chunk])
                if sent[fd] >= len(data):
                    del sent[fd]

    def left(self):
        """Bytes not yet taken by the program, over all channels."""
        if self.conn:
            return struct.unpack("i", fcntl.ioctl(self.conn, SIOCOUTQ, b"\0" * 4))[0]
        return sum(struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]
                   for fd in self.slaves)

    def close(self):
        for fd in self.masters + self.slaves:
            os.close(fd)
        for s in (self.conn, self.listener):
            if s:
                s.close()


def send_steady(device, payload, rate, tick):
    """Sends whole lines as they fall due at `rate` bytes per second, at most one write per
    `tick` seconds (a device's driver hands over what arrived in its last few milliseconds)."""
    start = time.monotonic()
    sent = 0
    while sent < len(payload):
        now = time.monotonic()
        due = min(len(payload), (int((now - start) * rate / RATE_LINE) + 1) * RATE_LINE)
        if due > sent:
            device.write(payload[sent:due])
            sent = due
        if sent < len(payload):
            wake = max(start + sent / rate, now + tick)
            time.sleep(max(0.0, wake - time.monotonic()))


def wait_for_window(display, pids_of, timeout, shown=False):
    """The program's top-level window; with shown, the one on the screen (a toolkit may own
    others that never are, such as GTK's client leader)."""
    pinger = X11Pinger(display)
    try:
        windows = wait_for(lambda: [w for w in pinger.windows_of(pids_of())
                                    if not shown or pinger.viewable(w)], timeout, 0.1)
    finally:
        pinger.sock.close()
    return windows[0] if windows else None


def press_open(display, pids_of, at, timeout):
    """For a program that opens its port only from a button: clicks at (x, y) of its window
    once the window is shown and its event loop runs."""
    window = wait_for_window(display, pids_of, timeout, shown=True)
    pinger = X11Pinger(display)
    try:
        if not window or not pinger.answers(window, timeout):
            raise RuntimeError("the program showed no window to open the device from")
        pinger.click(window, *at)
    finally:
        pinger.sock.close()


def size_window(display, window, size, timeout):
    """Gives the window the size (width, height), or leaves it as the program made it when
    size is None; returns the size it has once its toolkit has handled the change."""
    pinger = X11Pinger(display)
    try:
        if size:
            pinger.resize(window, *size)
            # Answering a ping sent after the change means the toolkit has seen it.
            if not pinger.answers(window, timeout):
                raise RuntimeError("the program did not answer after its window was sized")
        return pinger.size(window)
    finally:
        pinger.sock.close()


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return b""


def log_matches(path, payload, kind, hex_view):
    """Whether the program's own log holds the payload byte for byte after its header (which
    ends with an empty line); None when it cannot be told (binary payload shown as text)."""
    data = read_bytes(path)
    if hex_view:
        body = data.partition(b"\n\n")[2]
        return b"".join(body.split()) == payload.hex().upper().encode()
    if kind == "text":
        return data.endswith(payload) and b"\n\n" in data[:len(data) - len(payload)] \
            and data.find(payload[:64]) == len(data) - len(payload)
    return None


def peer_check(args, payload, console, log_path):
    """How the bytes of a peer are checked, and whether they arrived: its log, or what it
    printed to its terminal, ends with the whole payload (carriage returns aside)."""
    if not getattr(args, "check", True):
        return "not checked", None
    if args.log_check:
        source = lambda: read_bytes(log_path)
        how = "log"
    elif console:
        source = console.text
        how = "terminal"
    else:
        return "not checked", None
    # A log may be flushed only every few seconds, a terminal a moment after the last read.
    found = wait_for(lambda: source().replace(b"\r", b"").endswith(payload), args.log_wait, 0.1)
    return how, bool(found)


def run_once(args, payload, display):
    workdir = tempfile.mkdtemp(prefix="vtx-flood-")
    report = os.path.join(workdir, "report.txt")
    log_path = os.path.join(workdir, "peer.log")
    home = os.path.join(workdir, "home")
    os.makedirs(os.path.join(home, ".config"))
    device = Device(args.transport, args.ptys)
    subs = dict(device.substitutions(), report=report, log=log_path, home=home)
    # Every run has a home of its own: a peer's settings from an earlier run, or the user's,
    # must not change what is measured.
    env = dict(os.environ, DISPLAY=display, HOME=home,
               XDG_CONFIG_HOME=os.path.join(home, ".config"), TERM="xterm")
    env.pop("QT_QPA_PLATFORM", None)
    if getattr(args, "prepare", None):
        args.prepare(home, subs, env)
    command = args.cmd.format(**subs)
    console = prog.ConsoleCapture() if args.console else None
    process = prog.start(shlex.split(command), env, os.path.join(workdir, "stderr.txt"), console)
    pids = lambda: prog.process_tree(process.pid)
    channels = device.channels()
    record = {"name": args.name or os.path.basename(shlex.split(command)[0]),
              "transport": args.transport, "payload": args.payload, "bytes": len(payload),
              "channels": channels, "rate": args.rate, "cmd": command}
    pinger = None
    try:
        device.accept(args.open_timeout)
        window = None
        if args.peer:
            if args.click:
                press_open(display, pids, args.click, args.open_timeout)
            if device.paths and not wait_for(lambda: prog.holds_open(pids(), device.paths),
                                             args.open_timeout, 0.1):
                raise RuntimeError("the program did not open the device")
            if args.ping and not console:
                window = wait_for_window(display, pids, args.open_timeout)
        else:
            opened = wait_for(lambda: (lambda r: r if r and r.get("open") == "1"
                                       and r.get("window") else None)(read_report(report)),
                              args.open_timeout)
            if not opened:
                raise RuntimeError("the program did not report an open connection")
            window = int(opened["window"])
        if not console:
            visible = wait_for_window(display, pids, args.open_timeout, shown=True) \
                if args.peer else window
            if visible:
                record["window_size"] = "%dx%d" % size_window(
                    display, visible, args.window_size, args.open_timeout)
        burst = make_burst(args.burst) if args.rate and args.burst else b""
        if burst:
            # A device that dumped its boot log before talking at its everyday rate: the rate is
            # measured once the burst is through.
            device.write(burst, args.chunk)
            wait_for(lambda: device.left() == 0, args.drain_timeout, 0.002)
            if not args.peer:
                wait_for(lambda: (lambda r: r and int(r.get("rx", -1)) >= len(burst) * channels
                                  and r.get("queued") == "0")(read_report(report)),
                         args.drain_timeout)
        time.sleep(args.settle)
        cpu_start = prog.cpu_seconds(pids())
        x_start = prog.cpu_seconds([args.xserver_pid]) if args.xserver_pid else None
        record["rss_start_mb"] = prog.memory_mb(pids(), "VmRSS")
        if args.ping and window:
            pinger = PingThread(display, window, args.ping_interval)
            pinger.start()

        start = time.monotonic()
        if args.rate:
            send_steady(device, payload, args.rate, args.tick)
            sent = time.monotonic()
            record["cpu_pct"] = (prog.cpu_seconds(pids()) - cpu_start) / (sent - start) * 100
            if x_start is not None:
                record["x_cpu_pct"] = \
                    (prog.cpu_seconds([args.xserver_pid]) - x_start) / (sent - start) * 100
        else:
            device.write(payload, args.chunk)
        wait_for(lambda: device.left() == 0, args.drain_timeout, 0.002)
        ingest = time.monotonic() - start

        final = {}
        if args.peer:
            end = prog.wait_idle(pids, args.drain_timeout) or time.monotonic()
        else:
            def all_shown():
                r = read_report(report)
                if r and int(r.get("rx", -1)) >= (len(burst) + len(payload)) * channels \
                        and r.get("queued") == "0":
                    return r
                return None
            final = wait_for(all_shown, args.drain_timeout) or read_report(report) or {}
            end = time.monotonic()
        e2e = max(end - start, 1e-9)
        mb = len(payload) * channels / 1e6
        record.update({
            "ingest_mbps": mb / ingest,
            "e2e_mbps": mb / e2e,
            "cpu_s_per_mb": (prog.cpu_seconds(pids()) - cpu_start) / mb,
            "rss_peak_mb": prog.memory_mb(pids(), "VmHWM"),
            "rss_end_mb": prog.memory_mb(pids(), "VmRSS"),
            "ping": pinger.result() if pinger else None,
        })
        pinger = None
        if args.peer:
            record["check_by"], record["ok"] = peer_check(args, payload, console, log_path)
        else:
            record["rx"] = int(final.get("rx", -1))
            want = expected_tail(payload, args.payload, args.hex)
            shown = "".join(final.get("tail", "").split())
            record["count_ok"] = record["rx"] == (len(burst) + len(payload)) * channels
            record["tail_ok"] = None if want is None else shown.upper().endswith(want.upper()) \
                if args.hex else shown.endswith(want)
            record["check_by"] = "report"
            record["log_ok"] = None
            if "{log}" in args.cmd and channels == 1:  # the log is flushed every few seconds
                record["log_ok"] = wait_for(lambda: log_matches(log_path, payload, args.payload,
                                                                args.hex), args.log_wait, 0.25)
                record["check_by"] = "report, log"
            record["ok"] = record["count_ok"] and record["tail_ok"] is not False \
                and record["log_ok"] is not False
    finally:
        if pinger:
            pinger.result()
        prog.stop(process)
        device.close()
        if console:
            console.close()
    return record


def check_text(r):
    if r["ok"] is None:
        return "not checked"
    if r["ok"]:
        return "ok (%s)" % r["check_by"] if r["check_by"] != "report" else "ok"
    if r["check_by"].startswith("report"):
        return "LOST: rx %d of %d, tail %s, log %s" % (r["rx"], r["bytes"] * r["channels"],
                                                       r["tail_ok"], r.get("log_ok"))
    return "LOST (%s)" % r["check_by"]


def ping_text(r):
    ping = r.get("ping")
    return "%.0f / %.0f / %.0f" % (ping["median"], ping["p95"], ping["max"]) if ping else "-"


FLOOD_HEADER = ("| program | transport, payload | size | MB/s ingest / e2e | CPU s/MB "
                "| RSS MB start -> peak (end) | ping ms median / p95 / max | check |\n"
                "|---|---|---|---|---|---|---|---|")
RATE_HEADER = ("| program | rate | lines | CPU % of a core | X server CPU % "
               "| RSS MB start -> peak (end) | ping ms median / p95 / max | check |\n"
               "|---|---|---|---|---|---|---|---|")


def describe(r):
    if r.get("rate"):
        x_cpu = "%.2f" % r["x_cpu_pct"] if "x_cpu_pct" in r else "-"
        return "| %s | %s B/s x %d | %d | %.2f | %s | %.0f -> %.0f (%.0f) | %s | %s |" % (
            r["name"], "%g" % r["rate"], r["channels"], r["bytes"] // RATE_LINE, r["cpu_pct"], x_cpu,
            r["rss_start_mb"], r["rss_peak_mb"], r["rss_end_mb"], ping_text(r), check_text(r))
    return ("| %s | %s, %s | %.0f MB x %d | %.1f / %.1f | %.3f | %.0f -> %.0f (%.0f) | %s | %s |"
            % (r["name"], r["transport"], r["payload"], r["bytes"] / 1e6, r["channels"],
               r["ingest_mbps"], r["e2e_mbps"], r["cpu_s_per_mb"], r["rss_start_mb"],
               r["rss_peak_mb"], r["rss_end_mb"], ping_text(r), check_text(r)))


def payload_for(args):
    if args.rate:
        lines = max(1, round(args.rate * args.duration / RATE_LINE))
        return make_payload("text", lines * RATE_LINE, args.seed, RATE_LINE)
    return make_payload(args.payload, parse_size(args.bytes), args.seed)


def arguments(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--cmd", required=True, help="program under test; {tty}, {ttys} (comma-"
                    "separated), {port}, {report}, {log} and {home} are filled in")
    ap.add_argument("--name", help="the program's name in the table")
    ap.add_argument("--transport", choices=["pty", "tcp"], default="pty")
    ap.add_argument("--ptys", type=int, default=1, help="pseudo-terminals, each fed the payload")
    ap.add_argument("--payload", choices=["text", "binary"], default="text")
    ap.add_argument("--hex", action="store_true", help="the program shows the bytes as hex")
    ap.add_argument("--bytes", default="64M", help="payload size, K/M/G suffixes (default 64M)")
    ap.add_argument("--rate", type=parse_rate, help="steady rate in bytes/s (k, M: 10^3, 10^6) "
                    "of 60-byte text lines instead of a flood; 60 is one line a second")
    ap.add_argument("--duration", type=float, default=60, help="seconds at --rate (default 60)")
    ap.add_argument("--burst", help="with --rate: text sent as fast as the program takes it "
                    "before the rate is measured, K/M suffixes")
    ap.add_argument("--tick", type=float, default=0.01,
                    help="at most one write per tick at --rate, seconds (default 0.01)")
    ap.add_argument("--peer", action="store_true",
                    help="the program writes no report file (see above)")
    ap.add_argument("--click", type=lambda t: tuple(int(v) for v in t.split(",")),
                    metavar="X,Y", help="--peer: click at X,Y of the program's window to open "
                    "the connection (a program that opens its port only from a button)")
    ap.add_argument("--window-size", type=lambda t: tuple(int(v) for v in t.lower().split("x")),
                    metavar="WxH", help="give the program's window this size before measuring "
                    "(default: the size the program chose)")
    ap.add_argument("--console", action="store_true",
                    help="run the program in a terminal of the harness (console programs)")
    ap.add_argument("--log-check", action="store_true",
                    help="check the bytes through the log the program writes to {log}")
    ap.add_argument("--log-wait", type=float, default=12,
                    help="seconds to wait for a log or terminal to show the end (default 12)")
    ap.add_argument("--runs", type=int, default=1)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--chunk", type=int, default=65536, help="bytes per write")
    ap.add_argument("--display", help="X display to use instead of a fresh Xvfb")
    ap.add_argument("--no-ping", dest="ping", action="store_false")
    ap.add_argument("--ping-interval", type=float,
                    help="seconds (default 0.02 for a flood, 0.25 at --rate)")
    ap.add_argument("--open-timeout", type=float, default=30)
    ap.add_argument("--drain-timeout", type=float, default=300)
    ap.add_argument("--settle", type=float,
                    help="pause after open, seconds (default 1 for a flood, 3 at --rate)")
    ap.add_argument("--json", help="append one JSON record per run to this file")
    ap.set_defaults(xserver_pid=None)
    args = ap.parse_args(argv)
    if args.ping_interval is None:
        args.ping_interval = 0.25 if args.rate else 0.02
    if args.settle is None:
        args.settle = 3.0 if args.rate else 1.0
    return args


def main():
    args = arguments()
    payload = payload_for(args)
    xvfb = None
    display = args.display
    if not display:
        xvfb, display = start_xvfb()
    # The X server draws for some toolkits (text and scrolling done by the server) and only
    # copies finished images for others: its time while the lines are sent is reported beside
    # the program's, from the harness's own Xvfb only (nothing else draws there).
    args.xserver_pid = xvfb.pid if xvfb else None
    try:
        print(RATE_HEADER if args.rate else FLOOD_HEADER)
        failed = False
        for _ in range(args.runs):
            record = run_once(args, payload, display)
            print(describe(record), flush=True)
            failed = failed or record["ok"] is False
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
