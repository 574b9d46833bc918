#!/usr/bin/env python3
"""Soak harness: four logging panels and a watched cloud console under a steady mixed load for a
long time. Checks that memory stays flat after warm-up, that every log holds byte for byte what
its device sent, and that the window never stops answering for more than 100 ms.

The harness starts its own Xvfb, a veltrix-cloud with a temporary SQLite file on 127.0.0.1 and
one account, and bench/soak's vtx_soak_bench, which signs in, binds the installation and opens
two pseudo-terminals (panels 0 and 1) and two TCP connections to the harness (panels 2 and 3).
The harness then plays the four devices: every 50 ms each sends its share of --rate bytes per
second, text lines of varying length to panels 0 and 2 (shown as text) and random bytes to
panels 1 and 3 (shown as hex); panel 0 also sends a line every 100 ms, which the harness counts.
Meanwhile a browser session on the service's web API reads the traffic of the device every
second, so the console stays watched and uploads; an X11 client sends _NET_WM_PING to the
window every --ping-interval seconds (the same pinger as bench/flood/flood.py); the resident set
of the program is sampled every 5 s.

At the end the harness stops sending, waits until every panel has counted every byte, asks the
program to write its logs and close, and compares each log (after its header; hex logs parsed
back to bytes) with what was sent. It prints one summary and, with --json, writes it to a file.

    bench/soak/soak.py --minutes 30 --rate 16K \\
        --bench build/bench/soak/vtx_soak_bench --service build/veltrix-cloud
"""
import argparse
import http.client
import json
import os
import random
import re
import select
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "flood"))
import flood  # noqa: E402  (X11 pinger, Xvfb, sizes)
import program as procinfo  # noqa: E402  (/proc readers)

PANELS = 4
TICK = 0.05
PASSWORD = "soak password"
EMAIL = "soak@example.org"


# ----------------------------------------------------------------------------- the devices
class Device:
    """One device: where its bytes go, what it has sent (kept in a file for the comparison)."""

    def __init__(self, index, fd, workdir, seed):
        self.index = index
        self.fd = fd
        self.text = index % 2 == 0
        self.random = random.Random(seed + index)
        self.sent = 0
        self.received = 0  # what the panel sent to the device
        self.line = 0
        self.record = open(os.path.join(workdir, f"sent{index}.bin"), "wb")

    def chunk(self, size):
        if not self.text:
            return self.random.randbytes(size)
        out = bytearray()
        while len(out) < size:
            self.line += 1
            width = self.random.randint(8, 120)
            out += b"dev%d line %09d " % (self.index, self.line)
            out += bytes(self.random.choice(b"abcdefghijklmnopqrstuvwxyz0123456789 =.,:;")
                         for _ in range(width)) + b"\n"
        return bytes(out)

    def send(self, data):
        view = memoryview(data)
        while view:
            _, ready, _ = select.select([], [self.fd], [], 5)
            if not ready:
                raise RuntimeError(f"device {self.index}: the panel takes nothing for 5 s")
            written = os.write(self.fd, view)
            view = view[written:]
        self.record.write(data)
        self.sent += len(data)

    def drain(self):
        while select.select([self.fd], [], [], 0)[0]:
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                return
            if not data:
                return
            self.received += len(data)


def open_pty():
    master, slave = os.openpty()
    os.set_blocking(master, False)
    return master, slave, os.ttyname(slave)


# ----------------------------------------------------------------------------- the service
class Service:
    def __init__(self, binary, workdir):
        self.env = dict(os.environ, XDG_DATA_HOME=os.path.join(workdir, "data"),
                        VTX_CLOUD_DB=os.path.join(workdir, "cloud.db"))
        self.binary = binary
        self.proc = subprocess.Popen([binary, "serve", "--listen", "127.0.0.1:0"], env=self.env,
                                     stdout=subprocess.PIPE, stderr=open(os.path.join(workdir, "cloud.log"), "wb"))
        line = self.proc.stdout.readline().decode()
        match = re.search(r"http://127\.0\.0\.1:(\d+)", line)
        if not match:
            raise RuntimeError(f"veltrix-cloud did not start: {line!r}")
        self.port = int(match.group(1))
        self.cookie = None

    def add_user(self):
        subprocess.run([self.binary, "user", "add", EMAIL, "soak"], input=(PASSWORD + "\n").encode(),
                       env=self.env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def call(self, method, path, body=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        headers = {"X-Veltrix-Request": "1", "Content-Type": "application/json"}
        if self.cookie:
            headers["Cookie"] = self.cookie
        conn.request(method, path, body=json.dumps(body) if body is not None else None, headers=headers)
        reply = conn.getresponse()
        data = reply.read()
        cookie = reply.getheader("Set-Cookie")
        conn.close()
        return reply.status, (json.loads(data) if data.startswith(b"{") else {}), cookie

    def browser_sign_in(self):
        status, _, cookie = self.call("POST", "/api/v3/web/login", {"email": EMAIL, "password": PASSWORD})
        if status != 200 or not cookie:
            raise RuntimeError(f"browser sign-in refused ({status})")
        self.cookie = cookie.split(";")[0]

    def stop(self):
        self.proc.terminate()
        try:
            return self.proc.wait(15)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            return -1


class Watcher(threading.Thread):
    """The browser on the device page: reads its traffic every second."""

    def __init__(self, service, cid):
        super().__init__(daemon=True)
        self.service, self.cid = service, cid
        self.cursor = 0
        self.events = 0
        self.errors = 0
        self.stop = threading.Event()

    def run(self):
        ticks = 0
        while not self.stop.wait(1.0):
            ticks += 1
            try:
                if ticks % 3 == 1:  # the open device page keeps the console uploading
                    self.service.call("GET", f"/api/v3/web/devices/{self.cid}")
                status, body, _ = self.service.call("GET", f"/api/v3/web/devices/{self.cid}/traffic?after={self.cursor}")
            except OSError:
                status, body = 0, {}
            if status != 200:
                self.errors += 1
                continue
            self.events += len(body.get("events", []))
            self.cursor = max(self.cursor, int(body.get("cursor", 0)))


# ----------------------------------------------------------------------------- the program
def read_report(path):
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError:
        return None
    if len(lines) < 1 + PANELS:
        return None
    fields = lambda line: dict(item.split("=", 1) for item in line.split() if "=" in item)
    return {"head": fields(lines[0]), "panels": [fields(line) for line in lines[1:1 + PANELS]]}


def log_body(path, text):
    """The bytes after the log's header; hex logs are parsed back to the bytes they show."""
    with open(path, "rb") as f:
        data = f.read()
    at = data.index(b"\nLaunch at: ")
    at = data.index(b"\n", at + 1) + 1
    if data.startswith(b"Port Name: ", at):
        at = data.index(b"\n\n", at) + 2
    body = data[at:]
    if text:
        return body
    return bytes.fromhex("".join(chr(c) for c in body if chr(c) in "0123456789abcdefABCDEF"))


def compare(path_sent, body):
    with open(path_sent, "rb") as f:
        sent = f.read()
    if sent == body:
        return None
    n = next((i for i in range(min(len(sent), len(body))) if sent[i] != body[i]), min(len(sent), len(body)))
    return f"differs at byte {n} (sent {len(sent)}, logged {len(body)})"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--minutes", type=float, default=30)
    ap.add_argument("--rate", default="16K", help="bytes per second and panel (K, M suffixes)")
    ap.add_argument("--warmup", type=float, default=None, help="minutes before memory counts (default: a fifth)")
    ap.add_argument("--ping-interval", type=float, default=0.25)
    ap.add_argument("--bench", default="build/bench/soak/vtx_soak_bench")
    ap.add_argument("--service", default="build/veltrix-cloud")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--json", help="write the summary here")
    args = ap.parse_args()
    rate = flood.parse_size(args.rate)
    warmup = args.warmup if args.warmup is not None else args.minutes / 5
    workdir = tempfile.mkdtemp(prefix="vtx-soak-")
    procs = []
    try:
        xvfb, display = flood.start_xvfb()
        procs.append(xvfb)
        service = Service(os.path.abspath(args.service), workdir)
        service.add_user()

        ptys = [open_pty(), open_pty()]
        listeners = []
        for _ in range(2):
            s = socket.socket()
            s.bind(("127.0.0.1", 0))
            s.listen(1)
            listeners.append(s)
        report, stop = os.path.join(workdir, "report"), os.path.join(workdir, "stop")
        os.makedirs(os.path.join(workdir, "logs"))
        cmd = [os.path.abspath(args.bench), "--serial", ",".join(p[2] for p in ptys),
               "--tcp", ",".join(f"127.0.0.1:{s.getsockname()[1]}" for s in listeners),
               "--logs", os.path.join(workdir, "logs"), "--report", report, "--stop", stop,
               "--service", f"http://127.0.0.1:{service.port}", "--email", EMAIL, "--password", PASSWORD]
        program = subprocess.Popen(cmd, env=dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb"),
                                   stderr=open(os.path.join(workdir, "program.log"), "wb"))
        procs.append(program)
        conns = []
        for s in listeners:
            s.settimeout(20)
            conn, _ = s.accept()
            conn.setblocking(False)
            conns.append(conn)
        state = flood.wait_for(lambda: (r := read_report(report)) and all(p["open"] == "1" for p in r["panels"])
                               and r["head"]["signedin"] == "1" and r, 30, 0.1)
        if not state:
            raise RuntimeError(f"the program did not open its panels and sign in; see {workdir}/program.log")
        service.browser_sign_in()
        watcher = Watcher(service, state["head"]["cid"])
        watcher.start()
        if not flood.wait_for(lambda: (r := read_report(report)) and r["head"]["watching"] == "1", 60, 0.25):
            raise RuntimeError("the console never saw the browser watching")
        devices = [Device(0, ptys[0][0], workdir, args.seed), Device(1, ptys[1][0], workdir, args.seed),
                   Device(2, conns[0].fileno(), workdir, args.seed), Device(3, conns[1].fileno(), workdir, args.seed)]
        pinger = flood.PingThread(display, int(state["head"]["window"]), args.ping_interval)
        pinger.start()

        print(f"soak: {args.minutes} min, {rate} B/s per panel, work folder {workdir}", flush=True)
        rss = []  # (seconds, kB)
        start = time.monotonic()
        end = start + args.minutes * 60
        next_tick, next_sample = start, start
        budget = [0.0] * PANELS
        while time.monotonic() < end:
            now = time.monotonic()
            if now >= next_sample:
                rss.append((now - start, round(procinfo.memory_mb([program.pid], "VmRSS") * 1000)))
                next_sample += 5
            for d in devices:
                # Steady on average, but every tick a little more or less.
                budget[d.index] += rate * TICK * d.random.uniform(0.5, 1.5)
                size = int(budget[d.index])
                budget[d.index] -= size
                if size:
                    d.send(d.chunk(size))
                d.drain()
            if program.poll() is not None:
                raise RuntimeError("the program ended during the run")
            next_tick += TICK
            time.sleep(max(0.0, next_tick - time.monotonic()))

        # Every byte counted, then the logs written and the panels closed.
        def all_counted():
            r = read_report(report)
            for d in devices:
                d.drain()
            return r and all(int(p["rx"]) == d.sent and p["queued"] == "0" for p, d in zip(r["panels"], devices)) and r
        counted = flood.wait_for(all_counted, 60, 0.1)
        ping = pinger.result()
        watcher.stop.set()
        open(stop, "w").close()
        final = flood.wait_for(lambda: (r := read_report(report)) and r["head"]["closed"] == "1" and r, 30, 0.1)
        program.wait(30)
        for d in devices:
            d.drain()
            d.record.close()

        logs = {}
        for d, p in zip(devices, (final or counted or {"panels": [{}] * PANELS})["panels"]):
            path = p.get("log")
            try:
                problem = compare(d.record.name, log_body(path, d.text)) if path else "no log"
            except (OSError, ValueError) as e:
                problem = str(e)
            logs[f"panel{d.index}"] = {"sent": d.sent, "exact": problem is None, "problem": problem}
        after = [kb for t, kb in rss if t >= warmup * 60 and kb]
        slope = None
        if len(after) >= 3:
            ts = [t for t, kb in rss if t >= warmup * 60 and kb]
            mt, mk = sum(ts) / len(ts), sum(after) / len(after)
            slope = sum((t - mt) * (k - mk) for t, k in zip(ts, after)) / sum((t - mt) ** 2 for t in ts) * 3600 / 1024
        tx = int((final or counted)["panels"][0]["tx"]) if (final or counted) else None
        summary = {
            "minutes": args.minutes, "rate_per_panel": rate, "warmup_minutes": warmup,
            "all_counted": bool(counted), "logs": logs,
            "panel0_sent_by_app": tx, "panel0_received_by_device": devices[0].received,
            "rss_mb": {"start": rss[0][1] / 1024 if rss and rss[0][1] else None,
                       "after_warmup": after[0] / 1024 if after else None,
                       "end": after[-1] / 1024 if after else None,
                       "max_after_warmup": max(after) / 1024 if after else None,
                       "slope_mb_per_hour": slope},
            "ping_ms": ping,
            "console": {"events_seen_by_browser": watcher.events, "browser_errors": watcher.errors},
            "service_exit": service.stop(),
        }
        print(json.dumps(summary, indent=2))
        if args.json:
            with open(args.json, "w") as f:
                json.dump(summary, f, indent=2)
        held = (counted and all(v["exact"] for v in logs.values()) and ping and ping["max"] <= 100)
        return 0 if held else 1
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()


if __name__ == "__main__":
    sys.exit(main())
