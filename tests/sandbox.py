"""Starts the real `core` inside scripts/sandbox.sh and talks to it as a peer.

The tests themselves run inside a user and network namespace of their own
(test.sh starts pytest there), so they may enter the device's network
namespace: sockets made by `Sandbox.socket()` live in it, and loopback or
broadcast traffic never reaches the host.

    with Sandbox(["-ip", "127.0.0.1"]) as dev:
        dev.wait_for("Thread started")
        s = dev.connect(32001)
        ...
        dev.stop(signal.SIGTERM)
"""
import ctypes
import os
import re
import signal
import socket
import subprocess
import tempfile
import threading
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
BUILD = Path(os.environ.get("OMBREL_BUILD", REPO / "build"))
CORE = BUILD / "core"
SANDBOX = REPO / "scripts" / "sandbox.sh"
CLONE_NEWNET = 0x40000000

_libc = ctypes.CDLL(None, use_errno=True)


def in_netns(pid, fn):
    """Runs fn() on a fresh thread that has joined pid's network namespace."""
    result = {}

    def body():
        try:
            fd = os.open(f"/proc/{pid}/ns/net", os.O_RDONLY)
            try:
                if _libc.setns(fd, CLONE_NEWNET) != 0:
                    raise OSError(ctypes.get_errno(), "setns failed")
            finally:
                os.close(fd)
            result["value"] = fn()
        except BaseException as e:  # handed to the caller
            result["error"] = e

    t = threading.Thread(target=body)
    t.start()
    t.join()
    if "error" in result:
        raise result["error"]
    return result["value"]


class Sandbox:
    def __init__(self, args=None, card=True, root=None, wait_for_net=False, binary=None,
                 card_size=None, tmp_size=None, prefix=None):
        self.args = list(args or [])
        self.card = card
        self.card_size = card_size  # a tmpfs card of this size, seen only by the device
        self.tmp_size = tmp_size  # a tmpfs TMPDIR of this size, seen only by the device
        self.prefix = list(prefix or [])  # a command that execs the device (prlimit ...)
        self._tmp = None
        if root is None:
            self._tmp = tempfile.TemporaryDirectory(prefix="ombrel-test-")
            root = self._tmp.name
        self.root = Path(root)
        self.binary = Path(binary or CORE)
        self.wait_for_net = wait_for_net
        self.lines = []
        self._cond = threading.Condition()
        self.proc = None
        self.pid = None

    # Paths on the host that the device sees as /var/opt and /media.
    @property
    def var_opt(self):
        return self.root / "var" / "opt"

    @property
    def media(self):
        return self.root / "media"

    @property
    def tmp(self):
        """The device's TMPDIR on the host (empty there when tmp_size is given)."""
        return self.root / "tmp"

    @property
    def reboot_log(self):
        return self.root / "reboot.log"

    def start(self):
        pidfile = self.root / "core.pid"
        go = self.root / "go"
        for stale in (pidfile, go):  # left by an earlier run on the same root
            stale.unlink(missing_ok=True)
        cmd = [str(SANDBOX), "--root", str(self.root), "--pidfile", str(pidfile)]
        if not self.card:
            cmd.append("--no-card")
        if self.card_size:
            cmd += ["--card-size", str(self.card_size)]
        if self.tmp_size:
            cmd += ["--tmp-size", str(self.tmp_size)]
        if self.wait_for_net:
            cmd += ["--wait-for", str(go)]
        cmd += ["--"] + self.prefix + [str(self.binary)] + self.args
        # A group of its own: the device is ended with the script and unshare
        # around it, and a Ctrl-C reaches only the caller, which ends them.
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     stdin=subprocess.DEVNULL, start_new_session=True)
        threading.Thread(target=self._read, daemon=True).start()
        try:
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                if pidfile.exists() and pidfile.read_text().strip():
                    self.pid = int(pidfile.read_text())
                    return self
                if self.proc.poll() is not None:
                    raise RuntimeError("sandbox ended early:\n" + self.output())
                time.sleep(0.02)
            raise RuntimeError("sandbox did not start")
        except BaseException:
            self.kill()
            raise

    def kill(self):
        """Ends the sandbox at once, the device with it."""
        if self.proc and self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait()

    def release(self):
        """With wait_for_net: lets the device start once its interfaces are set."""
        (self.root / "go").touch()

    def _read(self):
        for raw in self.proc.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            with self._cond:
                self.lines.append(line)
                self._cond.notify_all()
        with self._cond:
            self._cond.notify_all()

    def output(self):
        with self._cond:
            return "\n".join(self.lines)

    def wait_for(self, pattern, timeout=10.0, start=0):
        """Waits for a log line matching the regex; returns its index."""
        rx = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self._cond:
            i = start
            while True:
                while i < len(self.lines):
                    if rx.search(self.lines[i]):
                        return i
                    i += 1
                left = deadline - time.monotonic()
                if left <= 0 or (self.proc.poll() is not None and i >= len(self.lines)):
                    raise AssertionError(f"no line matching {pattern!r}; log:\n" + "\n".join(self.lines))
                self._cond.wait(min(left, 0.1))

    def send_signal(self, sig):
        os.kill(self.pid, sig)

    def wait(self, timeout=10.0):
        return self.proc.wait(timeout)

    def stop(self, sig=signal.SIGTERM, timeout=10.0):
        if self.proc and self.proc.poll() is None:
            self.send_signal(sig)
            try:
                return self.proc.wait(timeout)
            except subprocess.TimeoutExpired:
                self.kill()
                raise
        return self.proc.returncode if self.proc else None

    # Network, inside the device's namespace.
    def netns(self, fn):
        return in_netns(self.pid, fn)

    def socket(self, family=socket.AF_INET, type=socket.SOCK_STREAM):
        return self.netns(lambda: socket.socket(family, type))

    def connect(self, port, host="127.0.0.1", timeout=10.0):
        """A TCP connection to the device, retried until it listens."""
        deadline = time.monotonic() + timeout
        while True:
            s = self.socket()
            s.settimeout(5)
            try:
                s.connect((host, port))
                return s
            except OSError:
                s.close()
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.05)

    def ip(self, *args):
        """Runs `ip` in the device's network namespace."""
        return subprocess.run(["nsenter", "-t", str(self.pid), "-U", "-n", "--preserve-credentials",
                               "ip"] + list(args), check=True, capture_output=True, text=True).stdout

    def run_inside(self, *args, input=None):
        """Runs a command in the device's mount namespace (where a tmpfs card is)."""
        return subprocess.run(["nsenter", "-t", str(self.pid), "-U", "-m", "--preserve-credentials"]
                              + list(args), input=input, capture_output=True)

    def __enter__(self):
        try:
            return self.start()
        except BaseException:
            self.__exit__()
            raise

    def __exit__(self, *exc):
        try:
            self.kill()
        finally:
            if self._tmp:
                self._tmp.cleanup()
