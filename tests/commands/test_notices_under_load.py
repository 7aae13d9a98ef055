"""Every client of the read-only port hears every load's Project_Changed, while
five of them ask as fast as they can and the command port loads, triggers and
reads: a notice waits beside the servers' inboxes, never for room in them. Nor
is one lost to a device that shares one core with a busy process, or to a
client beside them that never reads: that one alone is closed past its bound."""
import os
import re
import socket
import subprocess
import sys
import threading
import time
from pathlib import Path

import pytest


sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from tavo_client import Peer, attr, connect, header_of, request, scripted_device, udp  # noqa: E402
from grown_project import with_nodes  # noqa: E402

CLIENTS = 5
FILES = 10
SECONDS = 10
MAX_LOADS = 400
SUBTREE = request("Project_GetSubtree", PATH="Module Application.Module Evaluation")


@pytest.fixture(scope="module")
def dev(root, tmp_path_factory):
    with scripted_device(root, tmp_path_factory.mktemp("sensor") / "script") as d:
        yield d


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


class Reader(threading.Thread):
    """A read-only client that only reads, keeping the names of the notices."""

    def __init__(self, dev):
        super().__init__(daemon=True)
        self.peer = connect(dev, 32005)
        self.names = []
        self.stop = threading.Event()
        self.error = None

    def run(self):
        try:
            while not self.stop.is_set():
                message = self.peer.reply(0.5)
                if message is not None:
                    self.names.append(changed_name(message))
            while (message := self.peer.reply(2.0)) is not None:  # the last notices
                self.names.append(changed_name(message))
        except Exception as e:  # noqa: BLE001  (reported by the test)
            self.error = e
        finally:
            self.peer.close()


class UdpPoller(threading.Thread):
    """Device_StateGet over UDP every 50 ms; None for each one not answered."""

    def __init__(self, dev):
        super().__init__(daemon=True)
        self.sender = udp(dev)
        self.replies = udp(dev, 32004, host="0.0.0.0", timeout=5.0)
        self.answers = []
        self.stop = threading.Event()

    def run(self):
        while not self.stop.is_set():
            self.sender.sendto(request("Device_StateGet"), ("127.0.0.1", 32003))
            try:
                self.answers.append(self.replies.recvfrom(4096)[0])
            except OSError:
                self.answers.append(None)
            time.sleep(0.05)
        self.sender.close()
        self.replies.close()


def pin_to_one_core(pid, core):
    subprocess.run(["taskset", "-a", "-p", "-c", str(core), str(pid)], check=True,
                   stdout=subprocess.DEVNULL)


WIDE_NODES = 200_000
LOAD_SECONDS = 15
MAX_SAME_LOADS = 20_000


def test_every_reader_hears_every_load_on_one_busy_core(dev):
    a = connect(dev, 32001)
    cores = sorted(os.sched_getaffinity(0))
    core = cores[-1]
    busy = None
    readers, poller, silent = [], None, None
    try:
        assert attr(ask(a, "Project_CreateDefaultTree"), "DIR") == "ReplyOk"
        assert attr(ask(a, "Project_Save", FILE="same.q_p"), "DIR") == "ReplyOk"
        # A tree whose Project_Get reply is far larger than the socket buffers.
        base = (dev.media / "card" / "projects" / "same.q_p").read_bytes()
        wide = with_nodes(base, b"".join(b'<node class="IDataBasicInt" name="w%d" io="0" value="%d"/>' % (i, i)
                                        for i in range(WIDE_NODES)))
        reply = a.ask(request("Project_Set", wide, DATALEN=len(wide)), timeout=120)
        while reply is not None and attr(reply, "CMD") == "Project_Changed":
            reply = a.reply(120)
        assert reply is not None and attr(reply, "DIR") == "ReplyOk", reply
        # The client that never reads: a small receive buffer, a large reply asked for.
        s = dev.socket()
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.settimeout(10)
        s.connect(("127.0.0.1", 32005))
        silent = Peer(s)
        silent_port = s.getsockname()[1]
        seen = len(dev.output())
        silent.send(request("Project_Get"))
        at = dev.wait_for(r"TxData\(127\.0\.0\.1:%d\)" % silent_port, timeout=60, start=0)
        big = int(re.search(r'DATALEN="(\d+)"', dev.lines[at + 1]).group(1))
        readers = [Reader(dev) for _ in range(4)]
        for r in readers:
            r.start()
        poller = UdpPoller(dev)
        poller.start()
        pin_to_one_core(dev.pid, core)
        # Busy for a bounded time of its own, killed once the loads are done.
        busy = subprocess.Popen(["/usr/bin/python3", "-c", "import time\nend = time.monotonic() + %d\n"
                                 "while time.monotonic() < end: pass" % (LOAD_SECONDS + 30)])
        os.sched_setaffinity(busy.pid, {core})
        loads = 0
        deadline = time.monotonic() + LOAD_SECONDS
        while time.monotonic() < deadline and loads < MAX_SAME_LOADS:
            assert attr(ask(a, "Project_Load", FILE="same.q_p"), "DIR") == "ReplyOk", loads
            loads += 1
        busy.kill()
        busy.wait(10)
        busy = None
        for r in readers:
            r.stop.set()
        for r in readers:
            r.join(30)
        poller.stop.set()
        poller.join(10)
        output = dev.output()[seen:]
        closed = silent.closed_by_device(timeout=30)
    finally:
        if busy is not None:
            busy.kill()
            busy.wait(10)
        pin_to_one_core(dev.pid, ",".join(map(str, cores)))
        for r in readers:
            r.stop.set()
        if poller is not None:
            poller.stop.set()
        if silent is not None:
            silent.close()
        a.close()
    print(f"reply of {big} bytes asked; {loads} loads in {LOAD_SECONDS} s on one busy core; readers heard",
          [r.names.count("same.q_p") for r in readers], f"UDP {len(poller.answers)} asked")
    for i, r in enumerate(readers):
        assert r.error is None, (i, r.error)
        assert r.names.count("same.q_p") == loads, (i, r.names.count("same.q_p"), loads)
    assert re.search(r"TCP client \(127\.0\.0\.1:%d\) does not read" % silent_port, output), \
        output[-2000:]
    assert closed
    assert poller.answers and None not in poller.answers
