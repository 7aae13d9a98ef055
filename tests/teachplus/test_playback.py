"""Teach-plus playback through the real `core` started with -teachplusplay: a
recording of three frames of distinct grey levels is opened for playback with
an idle sensor; selecting a record shows that record's pixels in the tree, and
arm and run judges each record on its own sample, one result byte per record
in the project's "results.bin"."""
import io
import re
import shutil
import sys
import tarfile
import time
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from sandbox import Sandbox  # noqa: E402
from tavo_client import DEVICE, attr, connect, wait_listening  # noqa: E402
from test_record_files import ask, body, send  # noqa: E402
from test_recording import Sensor, counter, recording, wait_state  # noqa: E402

DEVICE_NAME = "Device Input"
LEVEL = "Module Application.Device Input.Image.Grey Level"
IDLE = "period 5\nthen idle\nsample 32 24 1\nlevel frame\n"


def record_file(i):
    return f"{DEVICE_NAME}/{i:010d}.bmp"


def grey_level(bmp):
    """The one level of a grey bitmap whose pixels all hold it."""
    offset = int.from_bytes(bmp[10:14], "little")
    pixels = set(bmp[offset:])
    assert len(pixels) == 1, pixels
    return pixels.pop()


@pytest.fixture(scope="module")
def dev(tmp_path_factory):
    script = tmp_path_factory.mktemp("sensor") / "script"
    script.write_text(IDLE)
    with pytest.MonkeyPatch.context() as mp:
        mp.setenv("OMBREL_SENSOR_SCRIPT", str(script))
        with Sandbox(DEVICE + ["-teachplusplay"]) as d:
            wait_listening(d)
            d.sensor = Sensor(script)
            p = connect(d, 32001)
            try:
                # Three frames, each of its own grey level, into "TeachPlus.q_p".
                assert attr(ask(p, "TeachPlus_Start", IMAGECOUNT=3), "DIR") == "ReplyOk"
                d.sensor.write(f"period 5\nsteps new-data new-data new-data\n{IDLE}")
                wait_state(p, ("off", None))
                projects = d.media / "card" / "projects"
                projects.mkdir(parents=True, exist_ok=True)
                shutil.copy(recording(d), projects / "rec.q_p")
                d.sensor.write(IDLE)
                # Loaded in this mode, the recording is opened for playback.
                reply = ask(p, "Project_Load", FILE="rec.q_p")
                assert attr(reply, "DIR") == "ReplyOk", reply
            finally:
                p.close()
            yield d
            assert d.stop() == 0


@pytest.fixture
def peer(dev):
    p = connect(dev, 32001)
    yield p
    p.close()


def get_file(peer, name):
    reply = ask(peer, "TeachPlus_GetFile", FILE=name)
    assert attr(reply, "DIR") == "ReplyOk", reply
    return body(reply)


def camera_bmp(peer):
    reply = ask(peer, "Project_GetCameraImage", CONTENT_TYPE="bmp")
    assert attr(reply, "DIR") == "ReplyOk", reply
    return body(reply)


def set_link_result(peer, path):
    xml = get_file(peer, "filter.xml")
    xml = re.sub(rb'linkResult="[^"]*"', b'linkResult="' + path.encode() + b'"', xml)
    assert attr(send(peer, "filter.xml", xml), "DIR") == "ReplyOk"


def results_bin(peer):
    reply = ask(peer, "Project_Get")
    assert attr(reply, "DIR") == "ReplyOk", reply[:200]
    with tarfile.open(fileobj=io.BytesIO(body(reply))) as tar:
        member = tar.extractfile("results.bin")
        return member.read() if member else None


def arm_and_run(peer, wanted):
    """The results after one arm and run, waited for until they are `wanted`."""
    assert attr(ask(peer, "TeachPlus_ArmAndRun", FILE=0), "DIR") == "ReplyOk"
    deadline = time.monotonic() + 5
    blob = results_bin(peer)
    while blob != wanted and time.monotonic() < deadline:
        time.sleep(0.05)
        blob = results_bin(peer)
    return blob


def test_load_image_delivers_the_selected_records_pixels(peer):
    runs = counter(peer)
    # Out of order: a device that only replays its own frames in sequence fails here.
    for k in (2, 0, 1):
        assert attr(ask(peer, "TeachPlus_LoadImage", FILE=k), "DIR") == "ReplyOk"
        assert camera_bmp(peer) == get_file(peer, record_file(k)), k
    # Each selection ran the tree once; the idle sensor ran it never.
    assert counter(peer) == runs + 3


def test_each_record_is_judged_on_its_own_sample(peer):
    levels = [grey_level(get_file(peer, record_file(i))) for i in range(3)]
    assert len(set(levels)) == 3, levels
    # In range only for record 1's level.
    reply = ask(peer, "Project_SetNode", PATH=LEVEL, MIN=levels[1], MAX=levels[1])
    assert attr(reply, "DIR") == "ReplyOk", reply
    set_link_result(peer, LEVEL)
    assert arm_and_run(peer, bytes([2, 1, 2])) == bytes([2, 1, 2])
    # A node the tree does not have: 4 for every record.
    set_link_result(peer, "Module Application.No Such Node")
    assert arm_and_run(peer, bytes([4, 4, 4])) == bytes([4, 4, 4])


def test_a_record_that_cannot_be_read_gives_its_error_and_the_run_goes_on(peer):
    set_link_result(peer, LEVEL)
    reply = ask(peer, "TeachPlus_InsertFile", b"no bitmap", POSITION=1, DATALEN=9)
    assert attr(reply, "DIR") == "ReplyOk", reply
    try:
        levels = [grey_level(get_file(peer, record_file(i))) for i in range(3)]
        reply = ask(peer, "Project_SetNode", PATH=LEVEL, MIN=levels[0], MAX=levels[0])
        assert attr(reply, "DIR") == "ReplyOk", reply
        assert arm_and_run(peer, bytes([1, 3, 2, 2])) == bytes([1, 3, 2, 2])
    finally:
        assert attr(ask(peer, "TeachPlus_RemoveFile", b"0100", DATALEN=4), "DIR") == "ReplyOk"


@pytest.mark.parametrize("attributes, error", [
    ({"FILE": 99}, "Tavo Wrong Parameter"),
    ({}, "Tavo Wrong Parameter"),
])
def test_load_image_checks_the_record(peer, attributes, error):
    assert attr(ask(peer, "TeachPlus_LoadImage", **attributes), "Error") == error
    assert attr(ask(peer, "TeachPlus_LoadImage", FILE=1), "DIR") == "ReplyOk"
    assert attr(ask(peer, "TeachPlus_GetFile", FILE="filter.xml"), "DIR") == "ReplyOk"
