"""What a web client meets when it goes silent or has its answer: the server closes
the connection (it keeps none alive), and a client that reconnects right after is
served."""
import socket
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from sandbox import Sandbox  # noqa: E402
from tavo_client import DEVICE  # noqa: E402
from web_client import wait_web  # noqa: E402

GET = b"GET /index.htm HTTP/1.1\r\nHost: device\r\n\r\n"


@pytest.fixture(scope="module")
def dev():
    with Sandbox(DEVICE) as d:
        wait_web(d)
        yield d
        assert d.stop() == 0


def answer(sock):
    """The status line and body of one answer (Content-Length framed)."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        assert chunk, data
        data += chunk
    head, body = data.split(b"\r\n\r\n", 1)
    length = next(int(l.split(b":")[1]) for l in head.split(b"\r\n") if l.lower().startswith(b"content-length:"))
    while len(body) < length:
        chunk = sock.recv(65536)
        assert chunk
        body += chunk
    return head.split(b"\r\n")[0], body


def closed_by_server(sock):
    """True once the server has closed the connection (bounded wait)."""
    sock.settimeout(15)
    try:
        return sock.recv(1) == b""
    except ConnectionResetError:
        return True
    except socket.timeout:
        return False


# requests answered before the client waits: none (a silent connection), one
SILENT_AFTER = [0, 1]


@pytest.mark.parametrize("answered", SILENT_AFTER)
def test_a_silent_connection_is_closed_and_a_reconnect_at_once_is_served(dev, answered):
    sock = dev.connect(8080)
    sock.settimeout(10)
    for _ in range(answered):
        sock.sendall(GET)
        assert answer(sock)[0] == b"HTTP/1.1 200 OK"
    assert closed_by_server(sock)
    sock.close()
    again = dev.connect(8080)
    again.settimeout(10)
    again.sendall(GET)
    assert answer(again)[0] == b"HTTP/1.1 200 OK"
    again.close()
