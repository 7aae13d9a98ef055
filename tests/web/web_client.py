"""HTTP to the device's web server on port 8080, inside its sandbox: curl for
ordinary requests (it speaks digest), raw sockets where the exact bytes matter."""
import hashlib
import re
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from tavo_client import DEVICE, flash_xml  # noqa: E402,F401

PORT = 8080
BASE = f"http://127.0.0.1:{PORT}"
REALM = "Glimmerbox"
WEB_PASSWORD = "qoreb"  # the built-in default of web-passwd
ROOT_PASSWORD = "7194"  # the built-in default of the root login


def flash_value(root, key):
    m = re.search(r"<Name>" + re.escape(key) + r"</Name>.*?<Value>([^<]*)</Value>",
                  flash_xml(root).read_text(), re.S)
    return m.group(1) if m else None


def wait_web(dev):
    dev.wait_for(r"\[E_THREAD_WEBSERVER\]: Thread started")
    dev.connect(PORT).close()


def in_device(dev, *cmd, timeout=30, data=None):
    return subprocess.run(["nsenter", "-t", str(dev.pid), "-U", "-n", "--preserve-credentials", *cmd],
                          capture_output=True, timeout=timeout, input=data)


class Answer:
    def __init__(self, status, headers, body):
        self.status, self.headers, self.body = status, headers, body

    @property
    def text(self):
        return self.body.decode("utf-8", "replace")


def curl(dev, path, data=None, user=None, method=None, headers=()):
    """One request; `user` is "name:password" for a digest login."""
    args = ["curl", "-s", "-i", "--max-time", "20"]
    if user:
        args += ["--digest", "-u", user]
    if data is not None:
        args += ["--data-binary", "@-"]
        if isinstance(data, str):
            args += ["-H", "Content-Type: application/x-www-form-urlencoded"]
            data = data.encode()
    if method:
        args += ["-X", method]
    for h in headers:
        args += ["-H", h]
    out = in_device(dev, *args, BASE + path, data=data).stdout
    # With a digest login curl prints the challenge answer first: keep the last.
    while True:
        head, _, body = out.partition(b"\r\n\r\n")
        status = int(head.split(b" ", 2)[1]) if head.startswith(b"HTTP/") else 0
        if user and status == 401 and body.startswith(b"HTTP/"):
            out = body
            continue
        break
    fields = {}
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.decode().partition(":")
        fields[name.strip().lower()] = value.strip()
    return Answer(status, fields, body)


def raw(dev, data, timeout=10):
    """Writes `data` and reads until the server closes."""
    s = dev.connect(PORT)
    s.settimeout(timeout)
    try:
        s.sendall(data)
        out = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                return out
            out += chunk
    finally:
        s.close()


def ha1(user, password):
    return hashlib.md5(f"{user}:{REALM}:{password}".encode()).hexdigest()


def password_lines(root):
    path = flash_xml(root).parent / "pw.htpasswd"
    if not path.exists():
        return None
    return dict((line.split(":")[0], line.split(":")) for line in path.read_text().split())

