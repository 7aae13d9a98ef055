"""Projects of large trees on the real `core`: a stop during their set still
closes the device in order, the memory they took comes back once they are
replaced, and one element of many attributes neither holds the device nor
its read-only port."""
import os
import re
import signal
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from grown_project import with_nodes  # noqa: E402
from sandbox import Sandbox  # noqa: E402
from tavo_client import Peer, ask_past_notices, attr, request  # noqa: E402

CLOSE_LINES = [
    "Close event detected - closing soon.",
    "Ombrel going down in 1 sec.",
    "Exit reason: (Close event detected)",
    "Exited.",
]


def ask(peer, cmd, data=b"", **attributes):
    """The reply's header and payload, past notices; a large tree takes long."""
    if data:
        attributes["DATALEN"] = len(data)
    reply = ask_past_notices(peer, cmd, data, timeout=120, **attributes)
    end = reply.find(b"/>") + 2
    return reply[:end].decode(errors="replace"), reply[end:]


def wide_project(base, count):
    """The device's own project with `count` integer nodes below its root module."""
    return with_nodes(base, b"".join(b'<node class="IDataBasicInt" name="n%d" io="0" value="%d"/>' % (i, i)
                                     for i in range(count)))


def resident_kib(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    raise AssertionError("no VmRSS")


def settled_resident_kib(pid, seconds=4.0):
    """The lowest figure over a few seconds: freed heap goes back within one."""
    lowest = resident_kib(pid)
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        time.sleep(0.25)
        lowest = min(lowest, resident_kib(pid))
    return lowest


def started(dev):
    dev.wait_for(r"TCP listening on \(127\.0\.0\.1:32001\)")
    peer = Peer(dev.connect(32001))
    header, _ = ask(peer, "Project_Save", FILE="base.q_p")
    assert "ReplyOk" in header, header
    return peer, (dev.media / "card" / "projects" / "base.q_p").read_bytes()


def test_a_stop_during_the_set_of_a_large_tree_closes_in_order():
    with Sandbox(["-ip", "127.0.0.1", "-netmask", "255.0.0.0"]) as dev:
        peer, base = started(dev)
        project = wide_project(base, 400_000)
        os.sync()
        # The whole request is out before the signal: the device is reading,
        # loading or answering it when the stop comes.
        peer.send(request("Project_Set", project, DATALEN=len(project)))
        dev.send_signal(signal.SIGTERM)
        try:
            status = dev.wait(timeout=6.0)
        except subprocess.TimeoutExpired:
            raise AssertionError("still running 6 s after the signal; log:\n" + dev.output()[-3000:])
        assert status == 0, dev.output()[-3000:]
        lines = dev.output().splitlines()
        at = [lines.index(text) for text in CLOSE_LINES]
        assert at == sorted(at), dev.output()[-3000:]
        peer.close()


def test_memory_of_large_trees_comes_back_once_they_are_replaced():
    with Sandbox(["-ip", "127.0.0.1", "-netmask", "255.0.0.0"]) as dev:
        peer, base = started(dev)
        # A small tree the same way first, so that what stays for good (code
        # paged in, the allocator's arenas of each thread) is there before.
        for cmd, data in (("Project_Set", wide_project(base, 10)), ("Project_Get", b""),
                          ("Project_CreateDefaultTree", b"")):
            header, _ = ask(peer, cmd, data)
            assert "ReplyOk" in header, header
        before = settled_resident_kib(dev.pid)
        for count in (20_000, 200_000):
            header, _ = ask(peer, "Project_Set", wide_project(base, count))
            assert "ReplyOk" in header, header
            header, body = ask(peer, "Project_Get")
            assert "ReplyOk" in header and len(body) > count * 20, header
            during = resident_kib(dev.pid)
            header, _ = ask(peer, "Project_CreateDefaultTree")
            assert "ReplyOk" in header, header
            after = settled_resident_kib(dev.pid)
            assert after - before <= 4 * 1024, (count, before, during, after)
        peer.close()
        dev.stop()


def test_a_large_tree_set_again_holds_no_more_than_the_first_time():
    with Sandbox(["-ip", "127.0.0.1", "-netmask", "255.0.0.0"]) as dev:
        peer, base = started(dev)
        project = wide_project(base, 500_000)
        # Read once the set is answered and a read after it too (the request's
        # own buffers are gone then): the tree the set replaced, and the copies
        # of the request, are to be gone by then, not at the next second's
        # release of the heap.
        held = []
        for _ in range(4):
            header, _ = ask(peer, "Project_Set", project)
            assert "ReplyOk" in header, header
            header, _ = ask(peer, "Project_GetNode", PATH="Module Application.n7")
            assert "ReplyOk" in header, header
            held.append(resident_kib(dev.pid))
        assert max(held[1:]) <= held[0] * 1.1, held
        peer.close()
        dev.stop()


def test_an_element_of_many_attributes_loads_while_the_read_only_port_answers():
    with Sandbox(["-ip", "127.0.0.1", "-netmask", "255.0.0.0"]) as dev:
        peer, base = started(dev)
        many = b"".join(b' a%d="%d"' % (i, i) for i in range(200_000))
        project = with_nodes(base, b'<node class="IDataBasicInt" name="Many" io="0"' + many + b' value="7"/>')
        reader = Peer(dev.connect(32005))
        peer.send(request("Project_Set", project, DATALEN=len(project)))
        # Asked while the set is received or loaded. Both are answered within
        # the client's wait: a load in the square of the attributes' count
        # took minutes.
        reply = ask_past_notices(reader, "Project_GetNode", PATH="Module Application.Module Evaluation.Int")
        assert attr(reply, "DIR") == "ReplyOk", reply[:300]
        reply = peer.reply(30.0)
        while reply is not None and attr(reply, "CMD") == "Project_Changed":
            reply = peer.reply(30.0)
        assert reply is not None and attr(reply, "DIR") == "ReplyOk", reply and reply[:300]
        reply = ask_past_notices(reader, "Project_GetNode", PATH="Module Application.Many")
        assert attr(reply, "VALUE") == "7", reply[:300]
        reader.close()
        peer.close()
        dev.stop()


def test_a_refused_set_of_many_nodes_without_class_adds_a_few_lines_to_the_log():
    with Sandbox(["-ip", "127.0.0.1", "-netmask", "255.0.0.0"]) as dev:
        peer, base = started(dev)
        before = len(dev.lines)
        header, _ = ask(peer, "Project_Set", with_nodes(base, b"<node/>" * 200_000))
        assert "Tavo IData Error: Execution" in header, header
        # The reader's errors are logged before the load is told failed.
        failed = dev.wait_for(re.escape("Failed to create/load IData tree!"), timeout=60, start=before)
        added = dev.lines[before:failed + 1]
        assert len(added) <= 20, "\n".join(added[:40])
        assert any("199995 more nodes without class or name" in line for line in added), "\n".join(added)
        peer.close()
        dev.stop()


def web_get(dev, path):
    with dev.connect(8080) as s:
        s.settimeout(30)
        s.sendall(f"GET {path} HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n".encode())
        data = bytearray()
        while chunk := s.recv(65536):
            data += chunk
    assert data.startswith(b"HTTP/1.1 200") or data.startswith(b"HTTP/1.0 200"), bytes(data[:200])


def mixed_round(dev, peer, project):
    for cmd, data, attributes in (("Project_Set", project, {}), ("Project_Get", b"", {}),
                                  ("Project_Save", b"", {"FILE": "mix.q_p"}),
                                  ("Project_Load", b"", {"FILE": "mix.q_p"})):
        header, _ = ask(peer, cmd, data, **attributes)
        assert "ReplyOk" in header, header
    for _ in range(3):
        web_get(dev, "/index.htm")
    for _ in range(10):
        header, _ = ask(peer, "Device_StateGet")
        assert "ReplyOk" in header, header


def test_a_mixed_load_leaves_memory_where_it_was():
    with Sandbox(["-ip", "127.0.0.1", "-netmask", "255.0.0.0"]) as dev:
        peer, base = started(dev)
        dev.wait_for(r"\[E_THREAD_WEBSERVER\]: Thread started")
        project = wide_project(base, 5_000)
        for _ in range(2):
            mixed_round(dev, peer, project)
        before = settled_resident_kib(dev.pid)
        for _ in range(15):
            mixed_round(dev, peer, project)
        after = settled_resident_kib(dev.pid)
        assert after - before <= 2 * 1024, (before, after)
        peer.close()
        dev.stop()
