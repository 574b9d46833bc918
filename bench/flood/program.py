"""The program under test as the harnesses see it from outside: its process tree, the processor
time and memory of that tree, whether it holds a device open, when it has gone idle, and (for
console programs) a pseudo-terminal of its own whose output is read and kept. Only the Python
standard library is used."""
import fcntl
import os
import pty
import struct
import subprocess
import termios
import threading
import time

TICKS = os.sysconf("SC_CLK_TCK")


def _stat_fields(pid):
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()


def process_tree(pid):
    """pid and all its descendants that are alive now."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            parent = int(_stat_fields(entry)[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    tree, todo = [], [pid]
    while todo:
        p = todo.pop()
        tree.append(p)
        todo.extend(children.get(p, []))
    return tree


def cpu_seconds(pids):
    """User + system time of the processes (all their threads), in seconds."""
    total = 0.0
    for pid in pids:
        try:
            fields = _stat_fields(pid)
            total += (int(fields[11]) + int(fields[12])) / TICKS
        except (OSError, IndexError, ValueError):
            pass
    return total


def memory_mb(pids, key):
    """Sum of a /proc/<pid>/status memory line (VmRSS, VmHWM) over the processes, in MB."""
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith(key + ":"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total / 1000


def holds_open(pids, paths):
    """Whether one of the processes has every one of paths open."""
    wanted = set(paths)
    seen = set()
    for pid in pids:
        try:
            for fd in os.listdir(f"/proc/{pid}/fd"):
                try:
                    seen.add(os.readlink(f"/proc/{pid}/fd/{fd}"))
                except OSError:
                    pass
        except OSError:
            pass
    return wanted <= seen


def wait_idle(pids_of, timeout, quiet=0.5, step=0.05, busy=0.02):
    """Waits until the processes used less than `busy` seconds of processor time in every
    `step` for `quiet` seconds. Returns the time (monotonic) of the last busy step, or None
    after timeout."""
    deadline = time.monotonic() + timeout
    last = cpu_seconds(pids_of())
    last_busy = time.monotonic()
    while time.monotonic() < deadline:
        time.sleep(step)
        now = time.monotonic()
        cpu = cpu_seconds(pids_of())
        if cpu - last >= busy:
            last_busy = now
        last = cpu
        if now - last_busy >= quiet:
            return last_busy
    return None


class ConsoleCapture:
    """A pseudo-terminal for a console program: its stdin, stdout and controlling terminal.
    A thread reads everything the program prints (as a terminal window would) and keeps it, up
    to `limit` bytes from the end."""

    def __init__(self, rows=40, cols=120, limit=1 << 30):
        self.master, self.slave = pty.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        self.limit = limit
        self.output = bytearray()
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while True:
            try:
                data = os.read(self.master, 1 << 16)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.output += data
                if len(self.output) > self.limit:
                    del self.output[:len(self.output) - self.limit]

    def text(self):
        with self.lock:
            return bytes(self.output)

    def popen_args(self):
        slave = self.slave

        def become_terminal_owner():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        return {"stdin": slave, "stdout": slave, "stderr": slave,
                "preexec_fn": become_terminal_owner}

    def close(self):
        for fd in (self.slave, self.master):
            try:
                os.close(fd)
            except OSError:
                pass


def start(argv, env, stderr_path, console=None):
    """Starts the program; with a ConsoleCapture it runs in that terminal."""
    if console:
        return subprocess.Popen(argv, env=env, **console.popen_args())
    return subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=open(stderr_path, "wb"), start_new_session=True)


def stop(process):
    """Ends the program and what it started: SIGTERM to its own process group, then SIGKILL."""
    try:
        os.killpg(process.pid, 15)
    except OSError:
        process.terminate()
    try:
        process.wait(5)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(process.pid, 9)
        except OSError:
            process.kill()
        process.wait(5)
