"""A peer of the device's commands: text requests over TCP, an FTP server in the
device's network namespace, and Ed25519 signing through libsodium."""
import ctypes
import ctypes.util
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from tavo_client import attr, connect  # noqa: E402

SERVICE_PASSWORD = "brixtun5871"


def request(command, **attrs):
    text = '<TAVO DIR="Request" CMD="%s"' % command
    for name, value in attrs.items():
        text += ' %s="%s"' % (name, value)
    return (text + "/>").encode()


def ask(dev, command, port=32001, timeout=5.0, **attrs):
    peer = connect(dev, port)
    try:
        reply = peer.ask(request(command, **attrs), timeout)
        assert reply is not None, f"no reply to {command}"
        return reply
    finally:
        peer.close()


def ok(reply):
    return attr(reply, "DIR") == "ReplyOk"


class Signer:
    """An Ed25519 key pair made by libsodium."""

    def __init__(self):
        self.lib = ctypes.CDLL(ctypes.util.find_library("sodium") or "libsodium.so.23")
        assert self.lib.sodium_init() >= 0
        self.public = ctypes.create_string_buffer(32)
        self.secret = ctypes.create_string_buffer(64)
        assert self.lib.crypto_sign_keypair(self.public, self.secret) == 0

    @property
    def public_hex(self):
        return self.public.raw.hex()

    def sign(self, data):
        sig = ctypes.create_string_buffer(64)
        assert self.lib.crypto_sign_detached(sig, None, data, ctypes.c_ulonglong(len(data)),
                                             self.secret) == 0
        return sig.raw


class FtpServer:
    """pyftpdlib on 127.0.0.1:21 inside the device's network namespace; with a
    `slow` mode, the slow server of slow_ftp_server.py."""

    def __init__(self, dev, folder, user="fwuser", password="Pw-7788secret", slow=None):
        self.folder = Path(folder)
        self.user, self.password = user, password
        self.log = Path(folder).parent / "ftp.log"
        if slow is None:
            server = ["-m", "pyftpdlib", "-i", "127.0.0.1", "-p", "21", "-w",
                      "-d", str(folder), "-u", user, "-P", password, "-D"]
        else:
            server = [str(Path(__file__).resolve().parent / "slow_ftp_server.py"),
                      str(folder), user, password, slow]
        self.proc = subprocess.Popen(
            ["nsenter", "-t", str(dev.pid), "-U", "-n", "--preserve-credentials",
             "/usr/bin/python3", *server],
            stdout=subprocess.DEVNULL, stderr=open(self.log, "wb"))
        deadline = time.monotonic() + 10
        while b"starting FTP server" not in self.log.read_bytes():
            assert self.proc.poll() is None, self.log.read_text()
            assert time.monotonic() < deadline, "FTP server did not start"
            time.sleep(0.05)

    def commands(self):
        """The commands the server received, in order ("USER", "NOOP", ...)."""
        out = []
        for line in self.log.read_text(errors="replace").splitlines():
            if "<- " in line:
                out.append(line.split("<- ", 1)[1].strip())
        return out

    def stop(self):
        self.proc.terminate()
        self.proc.wait(5)
