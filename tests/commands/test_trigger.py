"""The software trigger of the real `core` with its scripted sensor: the trigger
runs the evaluation once, and a read right after it holds that run's results."""
import io
import re
import sys
import tarfile
import time
import xml.etree.ElementTree as ET
from pathlib import Path

import pytest

from sandbox import Sandbox

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from tavo_client import DEVICE, ask, attr, connect, header_of, ok, scripted_device, wait_listening  # noqa: E402

NOT_AVAILABLE = "Device not available"
LOST = "State: The device connection was lost!"
RECONNECTED = "State: Device reconnected."
REPETITIONS = 50
ROUNDS = 20


@pytest.fixture(scope="module")
def sensor(tmp_path_factory):
    """The sensor script of the module's device: idle, so only triggers bring frames."""
    return tmp_path_factory.mktemp("sensor") / "script"


@pytest.fixture(scope="module")
def dev(root, sensor):
    with scripted_device(root, sensor) as d:
        yield d


@pytest.fixture
def peer(dev):
    p = connect(dev, 32001)
    yield p
    p.close()


def run_counter(archive):
    """The run counter held by a project archive's tree."""
    tar = tarfile.open(fileobj=io.BytesIO(archive))
    name = next(n for n in tar.getnames() if n.endswith("tree.xml"))
    top = ET.fromstring(tar.extractfile(name).read()).find("node")
    counter = next(n for n in top.findall("node") if n.get("name") == "Run Counter")
    return int(counter.get("value"))


def project_counter(peer):
    reply = ask(peer, "Project_Get")
    assert ok(reply), reply
    return run_counter(reply[len(header_of(reply)):])


def node_counter(peer):
    return int(ask(peer, "Project_GetNode", PATH="Module Application.Run Counter").split(b'VALUE="')[1]
               .split(b'"')[0])


def binary_trigger(peer):
    reply = peer.ask(b"<TRG/>")
    assert reply is not None
    return header_of(reply)


def test_a_trigger_runs_the_evaluation_once(dev, peer):
    before = project_counter(peer)
    assert node_counter(peer) == before  # the idle sensor brings no run of its own
    for attributes in ({}, {"NAME": "Device Input", "SELECTOR": "FrameStart"}):
        reply = ask(peer, "Device_Trigger", **attributes)
        assert ok(reply), reply
        assert attr(reply, "Error") is None
        assert project_counter(peer) == before + 1
        before += 1
    assert binary_trigger(peer) == b"<TOk/>"
    assert project_counter(peer) == before + 1
    assert node_counter(peer) == before + 1


def test_a_trigger_for_another_device_is_not_available(dev, peer):
    before = node_counter(peer)
    reply = ask(peer, "Device_Trigger", NAME="Camera 2")
    assert attr(reply, "Error") == NOT_AVAILABLE, reply
    assert node_counter(peer) == before


def test_every_read_right_after_a_trigger_holds_the_triggered_run(dev, peer):
    lines = len(dev.lines)
    counter = project_counter(peer)
    for i in range(REPETITIONS):
        assert ok(ask(peer, "Device_Trigger")), i
        now = project_counter(peer)
        assert now == counter + 1, (i, counter, now)
        counter = now
    waits = [line for line in dev.lines[lines:] if "[pendOnValidState] Waited (" in line]
    assert len(waits) >= REPETITIONS, waits[-3:]
    assert re.search(r"tried \(\d+\) times, timeout \(700\) ms\.$", waits[-1]), waits[-1]


def test_a_lost_sensor_takes_no_trigger_until_it_is_back(dev, sensor):
    lines = len(dev.lines)
    sensor.write_text("period 10\nsteps lost\nthen idle\n")
    dev.wait_for(re.escape(LOST), start=lines)
    peer = connect(dev, 32001)  # after the loss: no notice in its way
    try:
        before = node_counter(peer)
        assert attr(ask(peer, "Device_Trigger"), "Error") == NOT_AVAILABLE
        assert binary_trigger(peer) == b"<TErr/>"
        assert node_counter(peer) == before

        lines = len(dev.lines)
        sensor.write_text("period 10\nsteps connected\nthen idle\n")
        dev.wait_for(re.escape(RECONNECTED), start=lines)
        assert ok(ask(peer, "Device_Trigger"))
        assert project_counter(peer) == before + 1
    finally:
        peer.close()


def read_project(peer):
    return ask(peer, "Project_Get")


def read_subtree(peer):
    return ask(peer, "Project_GetSubtree", PATH="Module Application.Module Evaluation")


# No run follows a trigger no device took: the read after it answers at once,
# where a wait for that run would take its full 700 ms every time.
def test_without_a_sensor_no_device_takes_the_trigger_and_no_read_waits_for_it(tmp_path, monkeypatch):
    monkeypatch.delenv("OMBREL_SENSOR_SCRIPT", raising=False)
    with Sandbox(DEVICE, root=tmp_path) as d:
        wait_listening(d)
        peer = connect(d, 32001)
        try:
            reply = ask(peer, "Device_Trigger")
            assert attr(reply, "DIR") == "ReplyError", reply
            assert attr(reply, "Error") == NOT_AVAILABLE, reply
            assert binary_trigger(peer) == b"<TErr/>"
            for read in (read_project, read_subtree) * 3:
                assert attr(ask(peer, "Device_Trigger"), "Error") == NOT_AVAILABLE
                start = time.monotonic()
                reply = read(peer)
                took = time.monotonic() - start
                assert ok(reply), reply
                assert took < 0.35, (read.__name__, took)
        finally:
            peer.close()
        assert d.stop() == 0
        assert [line for line in d.lines if "[pendOnValidState] Waited (" in line] == []


def change_by_default_tree(peer):
    return ask(peer, "Project_CreateDefaultTree")


def change_by_load(peer):
    return ask(peer, "Project_Load", FILE="trigger.q_p")


@pytest.mark.parametrize("change", [change_by_default_tree, change_by_load])
def test_a_trigger_right_after_a_project_change_runs_the_new_tree_once(dev, peer, change):
    # A project saved before its first run: every load starts at run 0.
    assert ok(change_by_default_tree(peer))
    assert ok(ask(peer, "Project_Save", FILE="trigger.q_p"))
    for i in range(ROUNDS):
        reply = change(peer)
        assert ok(reply), (i, reply)
        assert node_counter(peer) == 0, i  # a fresh tree, not yet run
        reply = ask(peer, "Device_Trigger")
        assert ok(reply), (i, reply)
        assert project_counter(peer) == 1, i
        assert node_counter(peer) == 1, i
