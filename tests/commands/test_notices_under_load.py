"""Every client of the read-only port hears every load's Project_Changed, while
five of them ask as fast as they can and the command port loads, triggers and
reads: a notice waits beside the servers' inboxes, never for room in them."""
import sys
import threading
import time
from pathlib import Path

import pytest

from sandbox import Sandbox

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from tavo_client import DEVICE, attr, connect, header_of, request, wait_listening  # noqa: E402

CLIENTS = 5
FILES = 10
SECONDS = 10
MAX_LOADS = 400
SUBTREE = request("Project_GetSubtree", PATH="Module Application.Module Evaluation")


@pytest.fixture(scope="module")
def dev(root, tmp_path_factory):
    script = tmp_path_factory.mktemp("sensor") / "script"
    script.write_text("period 10\nthen idle\n")
    mp = pytest.MonkeyPatch()
    mp.setenv("OMBREL_SENSOR_SCRIPT", str(script))
    try:
        with Sandbox(DEVICE, root=root) as d:
            wait_listening(d)
            yield d
            assert d.stop() == 0
    finally:
        mp.undo()


def changed_name(message):
    head = header_of(message)
    if b'CMD="Project_Changed"' not in head:
        return None
    return attr(message, "NAME")


class Poller(threading.Thread):
    """A read-only client asking for a subtree again and again, keeping the names
    of the notices that come between its replies."""

    def __init__(self, dev):
        super().__init__(daemon=True)
        self.peer = connect(dev, 32005)
        self.names = []
        self.answers = 0
        self.stop = threading.Event()
        self.error = None

    def keep(self, message):
        name = changed_name(message)
        if name is not None:
            self.names.append(name)
        return name is not None

    def run(self):
        try:
            while not self.stop.is_set():
                self.peer.send(SUBTREE)
                while True:
                    message = self.peer.reply(10.0)
                    assert message is not None, "no reply to Project_GetSubtree"
                    if not self.keep(message):
                        break
                self.answers += 1
            while True:  # the last notices
                message = self.peer.reply(1.0)
                if message is None:
                    break
                self.keep(message)
        except Exception as e:  # noqa: BLE001  (reported by the test)
            self.error = e
        finally:
            self.peer.close()


def ask(peer, cmd, **attributes):
    reply = peer.ask(request(cmd, **attributes), timeout=10.0)
    assert reply is not None, f"no reply to {cmd}"
    return reply


def test_every_client_hears_every_load(dev):
    a = connect(dev, 32001)
    try:
        for i in range(FILES):
            assert attr(ask(a, "Project_Save", FILE=f"n{i}.q_p"), "DIR") == "ReplyOk"
        pollers = [Poller(dev) for _ in range(CLIENTS)]
        for p in pollers:
            p.start()
        loads = []
        deadline = time.monotonic() + SECONDS
        while time.monotonic() < deadline and len(loads) < MAX_LOADS:
            name = f"n{len(loads) % FILES}.q_p"
            assert attr(ask(a, "Project_Load", FILE=name), "DIR") == "ReplyOk", name
            loads.append(name)
            assert attr(ask(a, "Device_Trigger"), "DIR") == "ReplyOk"
            assert attr(ask(a, "Project_Get"), "DIR") == "ReplyOk"
        for p in pollers:
            p.stop.set()
        for p in pollers:
            p.join(30)
    finally:
        a.close()
    assert len(loads) >= 20, len(loads)
    for i, p in enumerate(pollers):
        assert p.error is None, (i, p.error)
        assert p.answers > 0, i
        missing = len(loads) - len(p.names)
        assert p.names == loads, (i, missing, p.names[-5:], loads[-5:])
