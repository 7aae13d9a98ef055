"""FTP transfers of the real `core` against pyftpdlib servers in its network
namespace: the link state starts offline, a server that trickles cannot hold
the device past the client's bound, and a listing is bounded in memory."""
import socket
import sys
import time
from pathlib import Path

import pytest

TESTS = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(TESTS / "TCP"))
sys.path.insert(0, str(TESTS / "commands"))
from device_peer import FtpServer, Signer  # noqa: E402
from sandbox import Sandbox  # noqa: E402
from tavo_client import DEVICE, ask, attr, connect, ok, request, wait_listening  # noqa: E402

FILE_READ = "Tavo Error on File Read"
# The client's low-speed time: a transfer that stays below its speed that long
# ends. The margin covers the logon and keep-alive around the transfer.
BOUND = 10.0
MARGIN = 5.0


@pytest.fixture
def dev(tmp_path):
    with Sandbox(DEVICE, root=tmp_path / "dev") as d:
        wait_listening(d)
        yield d
        assert d.stop() == 0


def link_states(peer):
    reply = ask(peer, "Device_NetworkGetState")
    assert ok(reply), reply
    return attr(reply, "STATE_FTP"), attr(reply, "STATE_RTE")


def serve(dev, peer, root, slow=None):
    server = FtpServer(dev, root, slow=slow)
    for name, value in (("ftp-serverip", "127.0.0.1"), ("ftp-username", server.user),
                        ("ftp-passwd", server.password)):
        assert ok(ask(peer, "Configuration_Set", NAME=name, VALUE=value)), name
    return server


def peak_resident_kib(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    raise AssertionError("no VmHWM")


def test_link_states_start_offline_and_a_transfer_brings_the_ftp_link_online(dev, tmp_path):
    peer = connect(dev, 32001)
    try:
        assert link_states(peer) == ("offline", "offline")
        assert ok(ask(peer, "Project_Save", FILE="p.q_p"))
        root = tmp_path / "ftp"
        root.mkdir()
        (root / "p.q_p").write_bytes((dev.media / "card" / "projects" / "p.q_p").read_bytes())
        server = serve(dev, peer, root)
        try:
            assert link_states(peer) == ("offline", "offline")  # settings alone carry nothing
            reply = peer.ask(request("Project_Load", FILE="p.q_p", SOURCE="FTP"), timeout=20)
            assert ok(reply), reply
            # Nothing in the device drives the third link.
            assert link_states(peer) == ("online", "offline")
        finally:
            server.stop()
    finally:
        peer.close()


@pytest.mark.parametrize("slow, cmd, attributes", [
    ("list", "Project_Load", dict(NUMBER="100", SOURCE="FTP")),
    ("retr", "Project_Load", dict(FILE="p.q_p", SOURCE="FTP")),
    ("retr", "Device_FirmwareUpdate", dict(FILE="fw.tgz", SOURCE="FTP")),
])
def test_a_trickling_server_holds_the_device_no_longer_than_the_bound(dev, tmp_path, slow, cmd,
                                                                     attributes):
    root = tmp_path / "ftp"
    root.mkdir()
    # At two bytes a second the listing and each file would take minutes.
    for i in range(100):
        (root / f"other-project-{i:03d}.q_p").write_bytes(b"")
    (root / "p.q_p").write_bytes(bytes(range(256)) * 4)
    (root / "fw.tgz").write_bytes(b"\x1f\x8b" + bytes(1000))
    (root / "fw.tgz.sig").write_bytes(bytes(64))
    peer = connect(dev, 32001)
    reader = connect(dev, 32005)
    try:
        signer = Signer()
        assert ok(ask(peer, "Identification_Set", NAME="fw-pubkey", VALUE=signer.public_hex,
                      PWD="brixtun5871"))
        server = serve(dev, peer, root, slow=slow)
        try:
            start = time.monotonic()
            peer.send(request(cmd, **attributes))
            time.sleep(1.0)
            # The read-only port waits for the command thread, at worst until the bound.
            state = reader.ask(request("Device_StateGet"), timeout=BOUND + MARGIN + 2)
            state_at = time.monotonic() - start
            reply = peer.reply(timeout=BOUND + MARGIN + 2)
            answered = time.monotonic() - start
            assert reply is not None and attr(reply, "Error") == FILE_READ, reply
            assert answered < BOUND + MARGIN, answered
            assert state is not None and ok(state), state
            assert state_at < answered + 1.0, (state_at, answered)
            wanted = "NLST" if slow == "list" else "RETR"
            assert any(c.startswith(wanted) for c in server.commands()), server.commands()
            assert "ftp: error" in dev.output()
        finally:
            server.stop()
    finally:
        reader.close()
        peer.close()


def test_an_endless_listing_is_refused_without_holding_it_in_memory(dev, tmp_path):
    root = tmp_path / "ftp"
    root.mkdir()
    peer = connect(dev, 32001)
    try:
        server = serve(dev, peer, root, slow="endless")
        try:
            start = time.monotonic()
            reply = peer.ask(request("Project_Load", NUMBER="1", SOURCE="FTP"), timeout=BOUND + MARGIN)
            assert reply is not None and attr(reply, "Error") == FILE_READ, reply
            assert time.monotonic() - start < BOUND + MARGIN
            assert "ftp: reason: listing beyond" in dev.output()
            assert peak_resident_kib(dev.pid) < 64 * 1024
            # The session recovers: the next command is served.
            assert ok(ask(peer, "Device_StateGet"))
        finally:
            server.stop()
    finally:
        peer.close()
