"""The command port of a client that left with its FTP save open stays busy for
the next client while notices go out: the sensor's Device_Disconnected, written
to the closed connection of the one that left, fails there and ends it, yet the
next client is answered busy until the save has ended, and then served."""
import socket
import struct
import sys
import time
from pathlib import Path

import pytest


sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from tavo_client import Peer, UNKNOWN, attr, connect, ok, request, scripted_device  # noqa: E402
from device_peer import FtpServer  # noqa: E402

STATE = request("Device_StateGet")
BUSY = "Tavo Device Busy"
WRITE_FAILED = r"TCP write to \(127\.0\.0\.1:\d+\) failed"
# Far below the FTP exchange's 10 s wait: a reply this late waited for it.
LATE_S = 2.0


@pytest.fixture(scope="module")
def sensor(tmp_path_factory):
    return tmp_path_factory.mktemp("sensor") / "script"


@pytest.fixture(scope="module")
def dev(root, sensor):
    with scripted_device(root, sensor) as d:
        yield d


def state_answer(peer):
    """The answer to Device_StateGet past the notices before it: "ok", the error, or None."""
    reply = peer.ask(STATE, timeout=LATE_S)
    while reply is not None and attr(reply, "CMD") != "Device_StateGet":
        reply = peer.reply(timeout=LATE_S)
    return None if reply is None else (attr(reply, "Error") or "ok")


def saving(dev, server):
    """A client of the command port whose FTP save to `server` is under way."""
    asker = connect(dev, 32001)
    for key, value in (("ftp-serverip", "127.0.0.1"), ("ftp-username", server.user),
                       ("ftp-passwd", server.password)):
        assert ok(asker.ask(request("Configuration_Set", NAME=key, VALUE=value)))
    asker.send(request("Project_Save", FILE="held.q_p", DESTINATION="FTP"))
    time.sleep(0.5)
    return asker


def test_notices_to_a_client_that_left_do_not_end_its_hold(dev, sensor, tmp_path):
    server = FtpServer(dev, tmp_path, slow="silent")  # accepts and never answers
    try:
        asker = saving(dev, server)
        asker_port = asker.sock.getsockname()[1]
        asker.close()
        next_client = connect(dev, 32001, timeout=LATE_S)
        assert state_answer(next_client) == BUSY

        lines = len(dev.lines)
        sensor.write_text("period 10\nsteps lost connected lost connected lost connected\n")
        dev.wait_for(WRITE_FAILED, start=lines)  # a notice to the closed connection
        assert state_answer(next_client) == BUSY, "still held while the save runs"

        seen = len(dev.lines)
        server.stop()  # the silent peer's connections close: the save fails at once
        answers = []
        for _ in range(100):  # bounded: the save ends as its peer goes
            answers.append(state_answer(next_client))
            assert answers[-1] is not None, answers[-3:]
            if answers[-1] == "ok":
                break
            time.sleep(0.05)
        output = "\n".join(dev.lines[seen:])  # up to the first "ok"
        next_client.close()
    finally:
        server.stop()
    assert answers[-1] == "ok" and set(answers[:-1]) <= {BUSY}, answers
    # Served only once the save had ended and its reply found nobody to take it.
    assert "ftp: server not available" in output
    assert f"no output socket available for:(127.0.0.1:{asker_port})" in output


def connect_from(dev, local_port, port=32001, timeout=LATE_S):
    """A client bound to `local_port`, as one that reuses a departed client's port."""
    deadline = time.monotonic() + timeout
    while True:
        s = dev.socket()
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(("127.0.0.1", local_port))
        s.settimeout(5)
        try:
            s.connect(("127.0.0.1", port))
            return Peer(s)
        except OSError:
            s.close()
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


def own_reply(peer, data):
    """The reply to `data`, past the sensor's notices: (CMD, Error)."""
    reply = peer.ask(data, timeout=LATE_S)
    while reply is not None and attr(reply, "CMD") == "Device_Disconnected":
        reply = peer.reply(timeout=LATE_S)
    assert reply is not None
    return attr(reply, "CMD"), attr(reply, "Error")


def test_a_client_from_the_port_of_one_that_left_reads_only_its_own_replies(dev, tmp_path):
    server = FtpServer(dev, tmp_path, slow="silent")
    try:
        asker = saving(dev, server)
        asker_port = asker.sock.getsockname()[1]
        asker.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        asker.close()  # a reset: nothing of its connection lingers
        next_client = connect_from(dev, asker_port)
        assert own_reply(next_client, STATE) == ("Device_StateGet", BUSY)

        seen = len(dev.lines)
        server.stop()  # the save fails at once
        answers = []
        for _ in range(100):  # bounded: the save ends as its peer goes
            answers.append(own_reply(next_client, STATE))
            if answers[-1][1] is None:
                break
            time.sleep(0.05)
        assert answers[-1] == ("Device_StateGet", None)
        assert set(answers[:-1]) <= {("Device_StateGet", BUSY)}, answers
        # Served in turn, nothing behind.
        assert own_reply(next_client, UNKNOWN) == ("No_Such_Cmd", "Tavo Unknown Command")
        assert own_reply(next_client, STATE) == ("Device_StateGet", None)
        dev.wait_for(rf"no output socket available for:\(127\.0\.0\.1:{asker_port}\)", start=seen)
        next_client.close()
    finally:
        server.stop()
