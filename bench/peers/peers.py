#!/usr/bin/env python3
"""Veltrix beside the serial terminals Debian ships, through the same harness in one run.

Every program gets the same pseudo-terminal device, the same payloads and the same private Xvfb
(bench/flood/flood.py does the work): a flood of 64-byte text lines and of random bytes shown as
hex (where the program has a hex view that can be switched on from outside; those bytes are
counted by the program, not checked), then numbered
60-byte text lines at one line a second, 9 kB/s (a 115200-baud device) and 94 kB/s (about
1 Mbaud). It prints one table: e2e MB/s of the floods, processor time of the whole program at
the three rates (% of one core), its peak resident memory and its worst window ping.

The peers are for comparison only and are installed with apt-get when missing (not by the
project's scripts/install-deps.sh):
    gtkterm   the fastest GUI terminal here (GTK 3, VTE); runs with bench/peers/ptyshim.c
              preloaded, which lets it keep a pseudo-terminal open
    cutecom   another Qt terminal (0.51, Qt 5): takes its device from a session file written
              for it, opens it only from its Open button, which the harness clicks (XTEST),
              and runs with the shim too (it closes a port whose modem lines it cannot read);
              its hex view and log are switched on only in its window, so its bytes are
              not checked and it has no hex flood
    picocom, tio  console terminals, run in a terminal of the harness (what they print is read
              and kept, as a terminal window would)

    bench/peers/peers.py                         # everything, 60 s per rate
    bench/peers/peers.py --only veltrix,gtkterm --duration 30 --flood 16M
    bench/peers/peers.py --only cutecom --flood 8M --rates ""   # one flood, no rates
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "bench", "flood"))
import flood  # noqa: E402
from x11ping import start_xvfb  # noqa: E402


def prepare_veltrix(home, subs, env):
    """A settings file of its own: no first-start question, the log of panel 0 on at {log}."""
    folder = os.path.join(home, ".config", "MORVENT")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Veltrix.conf"), "w") as f:
        f.write("[General]\nCONFIG_FILE_PATH=%s\nLastLogSaveFlag=true\nLastLogFilePath=%s\n"
                "LastLogTimestampEnabled=false\nLastBaudrate=115200\n"
                % (os.path.join(home, "cfg"), subs["log"]))


def prepare_veltrix_unlogged(home, subs, env):
    prepare_veltrix(home, subs, env)
    path = os.path.join(home, ".config", "MORVENT", "Veltrix.conf")
    with open(path) as f:
        text = f.read()
    with open(path, "w") as f:
        f.write(text.replace("LastLogSaveFlag=true", "LastLogSaveFlag=false"))


def prepare_veltrix_hex(home, subs, env):
    prepare_veltrix(home, subs, env)
    with open(os.path.join(home, ".config", "MORVENT", "Veltrix.conf"), "a") as f:
        f.write("LastReceiveMessageFormat=1\n")


SHIM = {}


def build_shim():
    """Compiles ptyshim.c (modem-control ioctls and the udev lookup on a pseudo-terminal)."""
    if "path" not in SHIM:
        folder = tempfile.mkdtemp(prefix="vtx-peers-")
        path = os.path.join(folder, "ptyshim.so")
        subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", path,
                        os.path.join(HERE, "ptyshim.c"), "-ldl"], check=True)
        SHIM["path"] = path
    return SHIM["path"]


def prepare_gtkterm(home, subs, env):
    # gtkterm 1.2 closes a port that udev knows nothing of, as a pseudo-terminal: the shim
    # answers its lookup. Without a configuration file it opens no port at all.
    env["LD_PRELOAD"] = build_shim()
    with open(os.path.join(home, ".config", ".gtktermrc"), "w") as f:
        f.write("[default]\nport = %s\nspeed = 115200\nbits = 8\nstopbits = 1\n"
                "parity = none\nflow = none\n" % subs["tty"])


def prepare_cutecom(home, subs, env):
    # cutecom 0.51 takes the device and its settings from its session file, but opens it only
    # from its Open button (the harness clicks it) and closes it again when reading the modem
    # lines fails, as it does on a pseudo-terminal: the shim answers. Its hex view and its log
    # are switched on only in the window, not in this file. The rest is what it writes on its
    # first start.
    env["LD_PRELOAD"] = build_shim()
    folder = os.path.join(home, ".config", "CuteCom")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "CuteCom5.conf"), "w") as f:
        f.write("[CuteCom]\nsession=Default\n\n[sessions]\n1\\name=Default\n"
                "1\\Device=%s\n1\\BaudRate=115200\n1\\DataBits=8\n1\\Parity=0\n"
                "1\\StopBits=1\n1\\FlowControl=0\n1\\OpenMode=3\n1\\autoReconnect=true\n"
                "size=1\n" % subs["tty"])


# Where cutecom 0.51 draws its Open button, from the top left of its window (Qt's default
# style and fonts under the harness's Xvfb): the first widget under the menu bar.
CUTECOM_OPEN = (38, 43)


class Peer:
    def __init__(self, name, binary, package, cmd, hex_cmd=None, console=False,
                 log_check=False, prepare=None, prepare_hex=None, click=None):
        self.name, self.binary, self.package = name, binary, package
        self.cmd, self.hex_cmd = cmd, hex_cmd
        self.console, self.log_check, self.click = console, log_check, click
        self.prepare, self.prepare_hex = prepare, prepare_hex or prepare


def peers(veltrix):
    return [
        Peer("veltrix", veltrix, None, veltrix + " {tty}", hex_cmd=veltrix + " {tty}",
             log_check=True, prepare=prepare_veltrix, prepare_hex=prepare_veltrix_hex),
        # As the peers run: no log file (so its bytes are not checked).
        Peer("veltrix-nolog", veltrix, None, veltrix + " {tty}",
             prepare=prepare_veltrix_unlogged),
        Peer("gtkterm", "gtkterm", "gtkterm", "gtkterm -p {tty} -s 115200",
             prepare=prepare_gtkterm),
        Peer("cutecom", "cutecom", "cutecom", "cutecom", prepare=prepare_cutecom,
             click=CUTECOM_OPEN),
        Peer("picocom", "picocom", "picocom", "picocom -q -b 115200 {tty}", console=True),
        Peer("tio", "tio", "tio", "tio -b 115200 {tty}",
             hex_cmd="tio -x -b 115200 {tty}", console=True),
    ]


def ensure_installed(peer):
    if shutil.which(peer.binary) or not peer.package:
        return bool(shutil.which(peer.binary))
    print("installing %s with apt-get (for this comparison only)" % peer.package, flush=True)
    command = ["apt-get", "install", "-y", "--no-install-recommends", peer.package]
    if os.geteuid() != 0:
        command.insert(0, "sudo")
    subprocess.run(command, stdout=subprocess.DEVNULL)
    return bool(shutil.which(peer.binary))


def case_args(peer, display, args, rate=None, hex_view=False):
    argv = ["--display", display, "--peer", "--name", peer.name,
            "--cmd", peer.hex_cmd if hex_view else peer.cmd]
    if rate:
        argv += ["--rate", rate, "--duration", str(args.duration)]
        if args.burst:
            argv += ["--burst", args.burst]
    elif hex_view:
        argv += ["--payload", "binary", "--hex", "--bytes", args.hex_flood]
    else:
        argv += ["--bytes", args.flood]
    if peer.console:
        argv += ["--console", "--no-ping"]
    if peer.click:
        argv += ["--click", "%d,%d" % peer.click]
    if args.window_size and not peer.console:
        argv += ["--window-size", args.window_size]
    # A hex view shows no line that a log could be compared with: its bytes are counted only.
    if peer.log_check and not hex_view:
        argv += ["--log-check"]
    case = flood.arguments(argv)
    case.prepare = peer.prepare_hex if hex_view else peer.prepare
    return case


def run_case(peer, display, args, **kind):
    case = case_args(peer, display, args, **kind)
    try:
        payload = flood.payload_for(case)
        # What a hex view prints or logs is not the bytes themselves.
        case.check = not kind.get("hex_view")
        case.xserver_pid = args.xserver_pid
        record = flood.run_once(case, payload, display)
    except Exception as error:  # a peer that fails to start must not end the comparison
        print("  %s: %s" % (peer.name, error), flush=True)
        return None
    print("  " + flood.describe(record), flush=True)
    if args.json:
        with open(args.json, "a") as f:
            f.write(json.dumps(record) + "\n")
    return record


def cell_flood(r):
    if not r:
        return "-"
    check = {True: "", False: " LOST", None: " (unchecked)"}[r["ok"]]
    return "%.1f%s" % (r["e2e_mbps"], check)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--veltrix", default=os.path.join(ROOT, "build", "veltrix"))
    ap.add_argument("--only", help="comma-separated names: veltrix,veltrix-nolog,gtkterm,"
                    "cutecom,picocom,tio")
    ap.add_argument("--duration", type=float, default=60, help="seconds per rate (default 60)")
    ap.add_argument("--burst", help="text sent at full speed before each rate is measured, as a "
                    "device's boot log (K/M suffixes)")
    ap.add_argument("--flood", default="32M", help="text flood size (default 32M)")
    ap.add_argument("--hex-flood", default="8M", help="hex flood size (default 8M)")
    ap.add_argument("--rates", default="60,9k,94k",
                    help="steady rates (default 60,9k,94k; \"\" for floods only)")
    ap.add_argument("--no-flood", dest="floods", action="store_false")
    ap.add_argument("--no-hex", dest="hex", action="store_false", help="skip the hex floods")
    ap.add_argument("--window-size", metavar="WxH",
                    help="give every window this size before measuring (default: each program's "
                    "own; the table says which size each had)")
    ap.add_argument("--json", help="append every run's record to this file")
    args = ap.parse_args()

    chosen = peers(args.veltrix)
    if args.only:
        names = args.only.split(",")
        chosen = [p for p in chosen if p.name in names]
    rates = [r for r in args.rates.split(",") if r]
    xvfb, display = start_xvfb()
    args.xserver_pid = xvfb.pid
    rows = []
    try:
        for peer in chosen:
            if not ensure_installed(peer):
                print("%s: not available, left out" % peer.name)
                continue
            print(peer.name, flush=True)
            results = {}
            if args.floods:
                results["text"] = run_case(peer, display, args)
                if peer.hex_cmd and args.hex:
                    results["hex"] = run_case(peer, display, args, hex_view=True)
            for rate in rates:
                results[rate] = run_case(peer, display, args, rate=rate)
            rows.append((peer, results))
    finally:
        xvfb.terminate()
        xvfb.wait(5)

    print()
    head = ["program", "flood text MB/s", "flood hex MB/s"] + \
        ["CPU %% at %s B/s (X server)" % r for r in rates] + \
        ["peak RSS MB", "worst ping ms", "window"]
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for peer, results in rows:
        done = [r for r in results.values() if r]
        pings = [r["ping"]["max"] for r in done if r.get("ping")]
        cpu = ["%.2f (%.2f)" % (results[r]["cpu_pct"], results[r].get("x_cpu_pct", 0))
               if results.get(r) else "-" for r in rates]
        cells = [peer.name, cell_flood(results.get("text")), cell_flood(results.get("hex"))] + \
            cpu + ["%.0f" % max(r["rss_peak_mb"] for r in done) if done else "-",
                   "%.0f" % max(pings) if pings else "- (console)" if peer.console else "-",
                   ", ".join(sorted({r["window_size"] for r in done if "window_size" in r}))
                   or "-"]
        print("| " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
