#!/usr/bin/env python3
"""Many panels flooded at once: the flood harness (flood.py) for one program that opens one
serial port per pseudo-terminal, all fed at the same time as fast as the program takes them.

The program under test gets every slave path in place of {ttys} (one "--serial PATH" each),
keeps its report file up to date as flood.py describes (totals over all panels) and, beside
it, REPORT.panels with one line per panel:

    panel=<n> rx=<bytes received> queued=<bytes not yet shown> tail=<hex of the pane's end>

and with {log} in --cmd records panel n's traffic into LOG.<n>. Per run it prints one row:
payload per panel and in all, MB/s ingest and e2e over all panels, CPU s/MB, resident memory at
the start, every 5 seconds of the run (to see whether it stays flat) and at the end, the X11
ping of the window, and the checks of flood.py for every panel: its counter, its pane's end and
its log.

    bench/flood/flood16.py --panels 16 --payload text --bytes 8M \\
        --cmd 'build/bench/panel/vtx_panel_bench {ttys} --report {report} --log {log}'
"""
import argparse
import fcntl
import os
import select
import shlex
import subprocess
import sys
import tempfile
import termios
import threading
import time
import tty
import struct

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from flood import (PingThread, expected_tail, log_matches, make_payload,  # noqa: E402
                   parse_size, read_report, start_xvfb, wait_for)
from program import cpu_seconds, memory_mb  # noqa: E402


def read_panels(path):
    panels = {}
    try:
        with open(path) as f:
            for line in f:
                fields = dict(item.split("=", 1) for item in line.split() if "=" in item)
                if "panel" in fields:
                    panels[int(fields["panel"])] = fields
    except OSError:
        pass
    return panels


def feed(masters, payload, chunk):
    """Writes the payload into every master, round robin, as fast as each is taken."""
    view = memoryview(payload)
    at = {fd: 0 for fd in masters}
    while at:
        _, writable, _ = select.select([], list(at), [], 1.0)
        for fd in writable:
            try:
                at[fd] += os.write(fd, view[at[fd]:at[fd] + chunk])
            except BlockingIOError:
                continue
            if at[fd] >= len(payload):
                del at[fd]


def run_once(args, payload, display):
    workdir = tempfile.mkdtemp(prefix="vtx-flood16-")
    report = os.path.join(workdir, "report.txt")
    log = os.path.join(workdir, "traffic.log")
    pairs = [os.openpty() for _ in range(args.panels)]
    for master, slave in pairs:
        tty.setraw(slave)
        os.set_blocking(master, False)
    ttys = " ".join("--serial " + os.ttyname(slave) for _, slave in pairs)
    command = args.cmd.format(ttys=ttys, report=report, log=log)
    env = dict(os.environ, DISPLAY=display)
    env.pop("QT_QPA_PLATFORM", None)
    program = subprocess.Popen(shlex.split(command), env=env, stdout=subprocess.DEVNULL,
                               stderr=open(os.path.join(workdir, "stderr.txt"), "wb"))
    total = len(payload) * args.panels
    record = {"panels": args.panels, "payload": args.payload, "bytes": total}
    try:
        opened = wait_for(lambda: (lambda r: r if r and r.get("open") == "1" and r.get("window")
                                   else None)(read_report(report)), args.open_timeout)
        if not opened:
            raise RuntimeError("the program did not report open connections")
        time.sleep(args.settle)
        pid = program.pid
        cpu_start = cpu_seconds([pid])
        rss = [memory_mb([pid], "VmRSS")]
        stop_sampling = threading.Event()

        def sample():
            while not stop_sampling.wait(5.0):
                rss.append(memory_mb([pid], "VmRSS"))
        sampler = threading.Thread(target=sample, daemon=True)
        sampler.start()
        pinger = PingThread(display, int(opened["window"]), args.ping_interval) \
            if args.ping else None
        if pinger:
            pinger.start()

        start = time.monotonic()
        feed([m for m, _ in pairs], payload, args.chunk)
        left = lambda: sum(struct.unpack("i", fcntl.ioctl(s, termios.FIONREAD, b"\0" * 4))[0]
                           for _, s in pairs)
        wait_for(lambda: left() == 0, args.drain_timeout, 0.002)
        ingest = time.monotonic() - start

        def all_shown():
            panels = read_panels(report + ".panels")
            done = len(panels) == args.panels and all(
                int(p["rx"]) >= len(payload) and p["queued"] == "0" for p in panels.values())
            return panels if done else None
        panels = wait_for(all_shown, args.drain_timeout) or read_panels(report + ".panels")
        e2e = time.monotonic() - start
        ping = pinger.result() if pinger else None
        stop_sampling.set()

        want = "".join(expected_tail(payload, args.payload, args.hex) or "")
        failures = []
        for n in range(args.panels):
            p = panels.get(n, {})
            if int(p.get("rx", -1)) != len(payload):
                failures.append("panel %d rx %s" % (n, p.get("rx")))
                continue
            shown = "".join(bytes.fromhex(p.get("tail", "")).decode("utf-8", "replace").split())
            if want and not (shown.upper().endswith(want.upper()) if args.hex
                             else shown.endswith(want)):
                failures.append("panel %d tail" % n)
        logs_ok = None
        if "{log}" in args.cmd:
            def logs_complete():
                return all(log_matches("%s.%d" % (log, n), payload, args.payload, args.hex)
                           is not False for n in range(args.panels))
            logs_ok = bool(wait_for(logs_complete, args.log_timeout, 0.5))
            if not logs_ok:
                failures += ["panel %d log" % n for n in range(args.panels)
                             if log_matches("%s.%d" % (log, n), payload, args.payload,
                                            args.hex) is False]
        mb = total / 1e6
        rss.append(memory_mb([pid], "VmRSS"))
        record.update({
            "ingest_mbps": mb / ingest, "e2e_mbps": mb / e2e,
            "cpu_s_per_mb": (cpu_seconds([pid]) - cpu_start) / mb,
            "rss_mb": rss, "rss_peak_mb": memory_mb([pid], "VmHWM"),
            "ping": ping, "logs_ok": logs_ok, "failures": failures, "ok": not failures,
        })
    finally:
        program.terminate()
        try:
            program.wait(5)
        except subprocess.TimeoutExpired:
            program.kill()
        for master, slave in pairs:
            os.close(master)
            os.close(slave)
    return record


def describe(r):
    ping = r.get("ping")
    ping_text = "%.0f / %.0f / %.0f" % (ping["median"], ping["p95"], ping["max"]) if ping else "-"
    check = ("ok" + (", logs ok" if r["logs_ok"] else "")) if r["ok"] else \
        "LOST: " + ", ".join(r["failures"][:6])
    return "| %d panels, %s | %.0f MB x %d | %.1f / %.1f | %.3f | %s (peak %.0f) | %s | %s |" % (
        r["panels"], r["payload"], r["bytes"] / r["panels"] / 1e6, r["panels"], r["ingest_mbps"],
        r["e2e_mbps"], r["cpu_s_per_mb"], " ".join("%.0f" % m for m in r["rss_mb"]),
        r["rss_peak_mb"], ping_text, check)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--cmd", required=True,
                    help="program under test; {ttys}, {report} and {log} are filled in")
    ap.add_argument("--panels", type=int, default=16)
    ap.add_argument("--payload", choices=["text", "binary"], default="text")
    ap.add_argument("--hex", action="store_true", help="the program shows the bytes as hex")
    ap.add_argument("--bytes", default="8M", help="payload per panel (default 8M)")
    ap.add_argument("--runs", type=int, default=1)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--chunk", type=int, default=65536, help="bytes per write")
    ap.add_argument("--display", help="X display to use instead of a fresh Xvfb")
    ap.add_argument("--no-ping", dest="ping", action="store_false")
    ap.add_argument("--ping-interval", type=float, default=0.02, help="seconds (default 0.02)")
    ap.add_argument("--open-timeout", type=float, default=60)
    ap.add_argument("--drain-timeout", type=float, default=600)
    ap.add_argument("--log-timeout", type=float, default=30)
    ap.add_argument("--settle", type=float, default=1.0, help="pause after open, seconds")
    args = ap.parse_args()

    payload = make_payload(args.payload, parse_size(args.bytes), args.seed)
    xvfb, display = (None, args.display) if args.display else start_xvfb()
    try:
        print("| panels, payload | per panel | MB/s ingest / e2e (all panels) | CPU s/MB "
              "| RSS MB start, every 5 s, end (peak) | ping ms median / p95 / max | check |")
        print("|---|---|---|---|---|---|---|")
        failed = False
        for _ in range(args.runs):
            record = run_once(args, payload, display)
            print(describe(record), flush=True)
            failed = failed or not record["ok"]
        return 1 if failed else 0
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait(5)


if __name__ == "__main__":
    sys.exit(main())
