"""A protocol peer for the endpoint tests: framed TCP replies, UDP requests,
and the sandboxed device with its environment prepared."""
import contextlib
import os
import re
import socket
import time
from pathlib import Path

from sandbox import Sandbox

DEVICE = ["-ip", "127.0.0.1", "-netmask", "255.0.0.0"]
UNKNOWN = b'<TAVO DIR="Request" CMD="No_Such_Cmd"/>'
HEADER = re.compile(rb"<T[A-Za-z]*(?:\s[^>]*)?/>", re.S)


def attr(reply, name):
    """The value of attribute `name` in the reply's header, or None."""
    m = re.search(rb'\s' + name.encode() + rb'="([^"]*)"', header_of(reply))
    return m.group(1).decode() if m else None


def request(cmd, data=b"", **attributes):
    """A request header for `cmd` with `attributes` in order, then `data`."""
    text = "".join(f' {k}="{v}"' for k, v in attributes.items())
    return f'<TAVO DIR="Request" CMD="{cmd}"{text}/>'.encode() + data


def ask(peer, cmd, data=b"", **attributes):
    """The reply of `peer` to one request; fails the test when none comes."""
    reply = peer.ask(request(cmd, data, **attributes))
    assert reply is not None, f"no reply to {cmd}"
    return reply


def ok(reply):
    return attr(reply, "DIR") == "ReplyOk"


def ask_past_notices(peer, cmd, data=b"", timeout=30.0, **attributes):
    """The reply of `peer` to one request, past the Project_Changed notices
    that may come before it; fails the test when none comes."""
    reply = peer.ask(request(cmd, data, **attributes), timeout)
    while reply is not None and attr(reply, "CMD") == "Project_Changed":
        reply = peer.reply(timeout)
    assert reply is not None, f"no reply to {cmd}"
    return reply


def header_of(data):
    end = data.find(b"/>")
    return data[:end + 2] if end >= 0 else b""


class Peer:
    """A TCP client that reads whole replies: header plus DATALEN bytes."""

    def __init__(self, sock):
        self.sock = sock
        # Grown in place: a reply of tens of MB arrives in many chunks.
        self.buffer = bytearray()

    def send(self, data):
        self.sock.sendall(data)

    def ask(self, data, timeout=5.0):
        self.send(data)
        return self.reply(timeout)

    def reply(self, timeout=5.0):
        """The next reply, or None when none came in time."""
        deadline = time.monotonic() + timeout
        while True:
            end = self.buffer.find(b"/>")
            if end >= 0:
                m = re.search(rb'DATALEN="(\d+)"', self.buffer[:end])
                total = end + 2 + (int(m.group(1)) if m else 0)
                if len(self.buffer) >= total:
                    out = bytes(self.buffer[:total])
                    del self.buffer[:total]
                    return out
            if not self._read(deadline):
                return None

    def everything(self, seconds):
        """All bytes that arrive within `seconds`, after what is buffered."""
        deadline = time.monotonic() + seconds
        while self._read(deadline):
            pass
        out, self.buffer = bytes(self.buffer), bytearray()
        return out

    def _read(self, deadline):
        """False once the deadline passed or the device closed the connection."""
        left = deadline - time.monotonic()
        if left <= 0:
            return False
        self.sock.settimeout(left)
        try:
            chunk = self.sock.recv(65536)
        except socket.timeout:
            return False
        self.buffer += chunk
        return bool(chunk)

    def closed_by_device(self, timeout=5.0):
        self.sock.settimeout(timeout)
        try:
            while True:
                chunk = self.sock.recv(65536)
                if not chunk:
                    return True
        except ConnectionResetError:
            return True
        except socket.timeout:
            return False

    def close(self):
        self.sock.close()


def connect(dev, port, timeout=10.0):
    return Peer(dev.connect(port, timeout=timeout))


def try_connect(dev, port):
    """A Peer, or the OSError of a single attempt."""
    s = dev.socket()
    s.settimeout(2)
    try:
        s.connect(("127.0.0.1", port))
        return Peer(s)
    except OSError as e:
        s.close()
        return e


def udp(dev, port=0, host="127.0.0.1", timeout=5.0):
    s = dev.socket(type=socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    s.bind((host, port))
    s.settimeout(timeout)
    return s


def flash_xml(root):
    return Path(root) / "var" / "opt" / "ombrel" / "application" / "flash.xml"


def set_env_value(root, key, value):
    """Edits the saved value of `key` in the device's flash.xml."""
    path = flash_xml(root)
    text = path.read_text()
    pattern = re.compile(r"(<Name>" + re.escape(key) + r"</Name>.*?<Value>)[^<]*(</Value>)", re.S)
    text, n = pattern.subn(lambda m: m.group(1) + value + m.group(2), text, count=1)
    if n == 0:  # an empty value is written as <Value/>
        pattern = re.compile(r"(<Name>" + re.escape(key) + r"</Name>.*?)<Value/>", re.S)
        text, n = pattern.subn(lambda m: m.group(1) + "<Value>" + value + "</Value>", text, count=1)
    assert n == 1, f"{key} not in {path}"
    path.write_text(text)


def prepare_root(root, **values):
    """Runs the device once so that it writes flash.xml, then sets `values` in it."""
    with Sandbox(DEVICE, root=root) as dev:
        dev.wait_for(r"\[E_THREAD_UDP\]: Thread started")
        deadline = time.monotonic() + 10
        while not flash_xml(root).exists() and time.monotonic() < deadline:
            time.sleep(0.05)
        assert dev.stop() == 0
    (Path(root) / "core.pid").unlink()  # the next Sandbox waits for its own pid
    for key, value in values.items():
        set_env_value(root, key, value)


def wait_listening(dev):
    dev.wait_for(r"TCP listening on \(127\.0\.0\.1:32001\)")
    dev.wait_for(r"TCP listening on \(127\.0\.0\.1:32005\)")
    dev.wait_for(r"Binding status socket to")


IDLE_SENSOR = "period 10\nthen idle\n"


@contextlib.contextmanager
def scripted_device(root, script):
    """The default device, listening, whose sensor plays the file `script` (written
    idle when it does not exist yet); it must stop cleanly."""
    script = Path(script)
    if not script.exists():
        script.write_text(IDLE_SENSOR)
    before = os.environ.get("OMBREL_SENSOR_SCRIPT")
    os.environ["OMBREL_SENSOR_SCRIPT"] = str(script)
    try:
        with Sandbox(DEVICE, root=root) as d:
            wait_listening(d)
            yield d
            assert d.stop() == 0
    finally:
        if before is None:
            del os.environ["OMBREL_SENSOR_SCRIPT"]
        else:
            os.environ["OMBREL_SENSOR_SCRIPT"] = before
