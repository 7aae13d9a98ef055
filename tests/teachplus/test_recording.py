"""Teach-plus recording through the real `core`: the sensor script paces the
runs and names the frames' size and format; the recording lands in
"TeachPlus.q_p" on the card, read back with Python's tarfile."""
import io
import re
import struct
import sys
import tarfile
import time
import xml.etree.ElementTree as ET
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from sandbox import Sandbox  # noqa: E402
from tavo_client import DEVICE, attr, connect, request, wait_listening  # noqa: E402
from test_record_files import ask  # noqa: E402

COUNTER = "Module Application.Run Counter"
DEVICE_NAME = "Device Input"
IDLE = "period 5\nthen idle\nsample 160 120 1\n"


class Sensor:
    """The sensor script; each write is a change the device picks up at once."""

    def __init__(self, path):
        self.path = path
        self.writes = 0

    def write(self, text):
        self.writes += 1
        self.path.write_text(f"# {self.writes}\n{text}")

    def runs(self, n, sample="160 120 1"):
        """Exactly n runs, then nothing."""
        self.write(f"period 5\nsteps {' '.join(['new-data'] * n)}\nthen idle\nsample {sample}\n")


@pytest.fixture(scope="module")
def dev(tmp_path_factory):
    script = tmp_path_factory.mktemp("sensor") / "script"
    script.write_text(IDLE)
    with pytest.MonkeyPatch.context() as mp:
        mp.setenv("OMBREL_SENSOR_SCRIPT", str(script))
        with Sandbox(DEVICE) as d:
            wait_listening(d)
            d.sensor = Sensor(script)
            yield d
            assert d.stop() == 0


@pytest.fixture
def peer(dev):
    dev.sensor.write(IDLE)
    p = connect(dev, 32001)
    # A step the sensor had begun before the change still brings its run.
    last, now = None, counter(p)
    while now != last:
        time.sleep(0.05)
        last, now = now, counter(p)
    yield p
    ask(p, "TeachPlus_Cancel")
    p.close()


def recording(dev):
    return dev.media / "card" / "teach-plus" / "TeachPlus.q_p"


def state(peer):
    reply = ask(peer, "TeachPlus_State")
    assert attr(reply, "DIR") == "ReplyOk", reply
    pending = attr(reply, "PENDING")
    return attr(reply, "STATE"), None if pending is None else int(pending)


def wait_state(peer, wanted, timeout=10.0):
    deadline = time.monotonic() + timeout
    now = state(peer)
    while now != wanted and time.monotonic() < deadline:
        time.sleep(0.02)
        now = state(peer)
    assert now == wanted
    return now


def counter(peer):
    return int(attr(ask(peer, "Project_GetNode", PATH=COUNTER), "VALUE"))


def archive(dev):
    """Record members in archive order, and the filter's items as (id, name)."""
    with tarfile.open(recording(dev)) as tar:
        names = tar.getnames()
        records = {m.name: tar.extractfile(m).read() for m in tar.getmembers()
                   if m.name.startswith(DEVICE_NAME + "/")}
        xml = tar.extractfile("filter.xml").read()
    items = [(int(i.get("id")), i.get("name")) for i in ET.fromstring(xml).iter("item")]
    return names, records, items


def record_name(i):
    return f"{DEVICE_NAME}/{i:010d}.bmp"


@pytest.mark.parametrize("attributes", [{"IMAGECOUNT": 0}, {"IMAGECOUNT": -3}, {}])
def test_start_without_a_positive_count_is_refused_and_writes_nothing(dev, peer, attributes):
    recording(dev).unlink(missing_ok=True)
    reply = ask(peer, "TeachPlus_Start", **attributes)
    assert attr(reply, "Error") == "Tavo Execution Error", reply
    assert state(peer) == ("off", None)
    assert not recording(dev).exists()


def test_five_samples_are_recorded_in_order_and_the_tree_keeps_running(dev, peer):
    logged = len(dev.output().splitlines())
    dev.sensor.write("period 5\nthen new-data\nsample 160 120 1\n")
    reply = ask(peer, "TeachPlus_Start", IMAGECOUNT=5)
    assert attr(reply, "DIR") == "ReplyOk", reply
    assert attr(reply, "IMAGECOUNT") == "5"
    wait_state(peer, ("off", None))
    # The start confirmation and the samples' credit returns are routine.
    lines = dev.output().splitlines()[logged:]
    assert [line for line in lines if "Unknown Command" in line or "[Error]" in line] == []
    names, records, items = archive(dev)
    assert items == [(i, record_name(i)) for i in range(5)]
    assert [n for n in names if n in records] == [record_name(i) for i in range(5)]
    frames = set()
    for name in sorted(records):
        bmp = records[name]
        assert bmp[:2] == b"BM"
        assert struct.unpack_from("<iiHH", bmp, 18) == (160, 120, 1, 8), name
        frames.add(bmp)
    assert len(frames) == 5  # five different runs
    assert {"meta.xml", "filter.xml", "settings.xml", "Visualization.xml"} <= set(names)
    assert any(n.startswith("content/") for n in names)
    before = counter(peer)
    deadline = time.monotonic() + 5
    while counter(peer) <= before and time.monotonic() < deadline:
        time.sleep(0.02)
    assert counter(peer) > before


def test_a_run_without_its_sample_leaves_an_empty_record_and_completes(dev, peer):
    assert attr(ask(peer, "TeachPlus_Start", IMAGECOUNT=5), "DIR") == "ReplyOk"
    dev.sensor.runs(2)
    wait_state(peer, ("recording images", 3))
    # One run number goes by without a sample, as when its sample found no credit.
    skipped = counter(peer) + 1
    assert attr(ask(peer, "Project_SetRunCounter", VALUE=skipped), "DIR") == "ReplyOk"
    dev.sensor.runs(3)
    wait_state(peer, ("off", None))
    _, records, items = archive(dev)
    assert items == [(i, record_name(i)) for i in range(5)]
    assert [len(records[record_name(i)]) > 0 for i in range(5)] == [True, True, False, True, True]


def test_cancel_after_three_keeps_three(dev, peer):
    assert attr(ask(peer, "TeachPlus_Start", IMAGECOUNT=10), "DIR") == "ReplyOk"
    dev.sensor.runs(3)
    wait_state(peer, ("recording images", 7))
    reply = ask(peer, "TeachPlus_Cancel")
    assert attr(reply, "DIR") == "ReplyOk", reply
    assert state(peer) == ("off", None)
    _, records, items = archive(dev)
    assert sorted(records) == [record_name(i) for i in range(3)]
    assert [i for i, _ in items] == [0, 1, 2]
    # Runs after the cancel are evaluated, not recorded.
    dev.sensor.runs(2)
    time.sleep(0.2)
    assert state(peer) == ("off", None)


def test_a_second_start_answers_at_once_and_replaces_the_first(dev, peer):
    assert attr(ask(peer, "TeachPlus_Start", IMAGECOUNT=10), "DIR") == "ReplyOk"
    dev.sensor.runs(2)
    wait_state(peer, ("recording images", 8))
    reply = ask(peer, "TeachPlus_Start", IMAGECOUNT=2)
    assert attr(reply, "IMAGECOUNT") == "2", reply
    assert state(peer) == ("recording images", 2)
    dev.sensor.runs(2)
    wait_state(peer, ("off", None))
    _, records, items = archive(dev)
    assert items == [(0, record_name(0)), (1, record_name(1))]


@pytest.mark.parametrize("sample, limit", [
    ("1280 1024 1", "819"),
    ("64 48 0", None),
    ("640 480 2", "1165"),
    ("64 48 8", None),
    ("160 120 1", "10000"),
])
def test_limit_follows_the_sensor_frames(dev, peer, sample, limit):
    dev.sensor.runs(1, sample)
    deadline = time.monotonic() + 5
    while True:
        reply = ask(peer, "TeachPlus_Limit")
        shown = attr(reply, "LIMIT") if attr(reply, "DIR") == "ReplyOk" else None
        if shown == limit or time.monotonic() > deadline:
            break
        time.sleep(0.02)
    assert shown == limit, reply
    if limit is None:
        assert attr(reply, "Error") == "Tavo Execution Error"


def test_the_read_only_port_may_only_look(dev, peer):
    ro = connect(dev, 32005)
    try:
        assert attr(ro.ask(request("TeachPlus_State")), "STATE") == "off"
        assert attr(ro.ask(request("TeachPlus_Limit")), "DIR") == "ReplyOk"
        for cmd, attributes in (("TeachPlus_Start", {"IMAGECOUNT": 3}), ("TeachPlus_Cancel", {})):
            reply = ro.ask(request(cmd, **attributes))
            assert attr(reply, "Error") == "Tavo Error: only read-only commands may be run", reply
        assert state(peer) == ("off", None)
    finally:
        ro.close()
