"""The project commands of the real `core` in its sandbox: node values, geometry,
the camera image and spreadsheet cells of the default tree, over TCP 32001."""
import base64
import shutil
import subprocess
import sys
import time
from pathlib import Path

import pytest

from sandbox import Sandbox

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from tavo_client import DEVICE, ask, attr, connect, header_of, ok, request, wait_listening  # noqa: E402

EVAL = "Module Application.Module Evaluation"
COUNTER = "Module Application.Run Counter"


@pytest.fixture(scope="module")
def dev():
    """One device for the module: the tests build on each other's values."""
    device = Sandbox(DEVICE).start()
    try:
        wait_listening(device)
        yield device
    finally:
        assert device.stop() == 0


@pytest.fixture
def peer(dev):
    p = connect(dev, 32001)
    yield p
    p.close()


def get(peer, path):
    reply = ask(peer, "Project_GetNode", PATH=path)
    assert ok(reply), reply
    assert attr(reply, "PATH") == path
    return attr(reply, "VALUE")


def runs(peer):
    return int(get(peer, COUNTER))


@pytest.mark.parametrize("node,value,error,after", [
    ("Int", "12abc", "Tavo IData Error: Invalid Value", "0"),
    ("Int", " 12", None, "12"),
    ("Int", "5000", "Tavo IData Error: Value Range", "12"),
    ("Int Result", "3", "Tavo Access Denied", "7"),
    ("Double", "1250000.25", None, "1.25e+06"),
    ("Double", "1e39", "Tavo IData Error: Invalid Value", "1.25e+06"),
    ("Enum", "2", None, "2=Auto"),
    ("Enum", "7", "Tavo IData Error: Value Range", "2=Auto"),
    ("Bool", "true", None, "true"),
    ("Bool", "maybe", "Tavo IData Error: Invalid Value", "true"),
    ("String", "some text", None, "some text"),
    ("Point", "1", "Tavo IData Error: Execution", None),
    ("No Such Node", "1", "Tavo IData Error: Invalid Path", None),
])
def test_values_by_class_and_text(peer, node, value, error, after):
    reply = ask(peer, "Project_SetNode", PATH=f"{EVAL}.{node}", VALUE=value)
    assert attr(reply, "Error") == error, reply
    if after is not None:
        assert get(peer, f"{EVAL}.{node}") == after


def test_limits_follow_the_io_type(peer):
    # An input takes values and refuses limits; a result the other way round.
    reply = ask(peer, "Project_SetNode", PATH=f"{EVAL}.Int", MIN="-5")
    assert attr(reply, "Error") == "Tavo Access Denied"
    assert ok(ask(peer, "Project_SetNode", PATH=f"{EVAL}.Int Result", MIN="-5", MAX="5"))


def test_a_change_runs_the_tree_exactly_once(peer):
    before = runs(peer)
    assert runs(peer) == before, "the tree runs on its own; the count cannot be checked"
    assert ok(ask(peer, "Project_SetNode", PATH=f"{EVAL}.Int", VALUE="3"))
    assert runs(peer) == before + 1
    # A refused value neither commits nor runs.
    ask(peer, "Project_SetNode", PATH=f"{EVAL}.Int", VALUE="x")
    assert runs(peer) == before + 1
    # A polygon without its update is stored but not run.
    assert ok(ask(peer, "Project_SetGeoPolygon", PATH=f"{EVAL}.Polygon", POINTS="1|2|3", UPDATE="0"))
    assert runs(peer) == before + 1
    assert ok(ask(peer, "Project_SetGeoPolygon", PATH=f"{EVAL}.Polygon", POINTS="1|2|3"))
    assert runs(peer) == before + 2


def test_geometry_round_trips_and_refusals_touch_one_component(peer):
    point = f"{EVAL}.Point"
    assert ok(ask(peer, "Project_SetGeoPoint", PATH=point, X="1.5", Y="-2", Z="3"))
    reply = ask(peer, "Project_SetGeoPoint", PATH=point, X="4", Y="", Z="bad")
    assert attr(reply, "Error") == "Tavo IData Error: Invalid Value"
    assert [get(peer, f"{point}.{c}") for c in "XYZ"] == ["4", "-2", "3"]

    polygon = f"{EVAL}.Polygon"
    assert ok(ask(peer, "Project_SetGeoPolygon", PATH=polygon, POINTS="1|2|3@4.5|0|-1"))
    reply = ask(peer, "Project_GetGeoPolygon", PATH=polygon)
    assert ok(reply) and attr(reply, "POINTS") == "1|2|3@4.5|0|-1"
    # A y that is no number ends the list.
    assert ok(ask(peer, "Project_SetGeoPolygon", PATH=polygon, POINTS="1|2|3@4|y|6@7|8|9"))
    assert attr(ask(peer, "Project_GetGeoPolygon", PATH=polygon), "POINTS") == "1|2|3"
    reply = ask(peer, "Project_SetGeoPolygon", PATH=polygon, POINTS="1|2|3|4")
    assert attr(reply, "DIR") == "ReplyError"


def payload(reply):
    return reply[len(header_of(reply)):]


def camera(peer, content):
    reply = ask(peer, "Project_GetCameraImage", CONTENT_TYPE=content)
    assert ok(reply), reply
    data = payload(reply)
    assert int(attr(reply, "DATALEN")) == len(data)
    return attr(reply, "CONTENT_TYPE"), data


def djpeg(jpeg, tmp_path):
    """The picture as djpeg reads it: PNM kind (P5 grey, P6 colour), width, height."""
    djpeg = shutil.which("djpeg")
    if djpeg is None:
        pytest.skip("djpeg (libjpeg-turbo-progs) is not installed")
    source = tmp_path / "camera.jpg"
    source.write_bytes(jpeg)
    out = subprocess.run([djpeg, "-pnm", str(source)], capture_output=True, check=True).stdout
    magic, size = out.split(b"\n")[:2]
    width, height = size.split()
    return magic.decode(), int(width), int(height)


def decodes(jpeg, tmp_path):
    return djpeg(jpeg, tmp_path)[1:]


def test_camera_images(peer, tmp_path):
    kind, bmp = camera(peer, "bmp")
    assert kind == "bmp" and bmp[:2] == b"BM"
    assert int.from_bytes(bmp[2:6], "little") == len(bmp)
    kind, text = camera(peer, "bmp/base64")
    assert kind == "bmp/base64" and base64.b64decode(text, validate=True) == bmp

    kind, jpeg = camera(peer, "jpg")
    assert kind == "jpg" and jpeg[:2] == b"\xff\xd8" and jpeg[-2:] == b"\xff\xd9"
    assert decodes(jpeg, tmp_path) == (64, 48)
    kind, text = camera(peer, "jpg/base64")
    assert kind == "jpg/base64"
    assert decodes(base64.b64decode(text, validate=True), tmp_path) == (64, 48)

    reply = ask(peer, "Project_GetCameraImage", CONTENT_TYPE="png")
    assert attr(reply, "Error") == "Tavo Wrong Parameter"


def test_grey_camera_frames_as_jpeg(tmp_path, monkeypatch):
    script = tmp_path / "sensor"
    script.write_text("period 50\nthen new-data\nsample 320 240 1\n")
    monkeypatch.setenv("OMBREL_SENSOR_SCRIPT", str(script))
    with Sandbox(DEVICE) as device:
        wait_listening(device)
        p = connect(device, 32001)
        try:
            deadline = time.monotonic() + 10
            while True:  # until the frame of the new-data step has arrived
                reply = ask(p, "Project_GetCameraImage", CONTENT_TYPE="bmp")
                bmp = payload(reply)
                if ok(reply) and int.from_bytes(bmp[18:22], "little") == 320:
                    break
                assert time.monotonic() < deadline, reply
                time.sleep(0.05)
            assert int.from_bytes(bmp[28:30], "little") == 8  # the grey frame is an 8-bit bitmap
            for content, unpack in (("jpg", bytes), ("jpg/base64", base64.b64decode)):
                kind, data = camera(p, content)
                assert kind == content
                assert djpeg(unpack(data), tmp_path) == ("P5", 320, 240)
        finally:
            p.close()
        assert device.stop() == 0


def test_raw_bytes_stay_inside_the_channel(peer):
    channel = "Module Application.Device Input.Image.Channel BGRA"
    count = "Module Application.Device Input.Image.Byte Count"
    assert ok(ask(peer, "Project_SetNode", PATH=count, VALUE="1000000"))
    reply = ask(peer, "Project_GetImage", PATH=channel, TYPE="RAW")
    assert ok(reply) and len(payload(reply)) == 64 * 48 * 4
    assert ok(ask(peer, "Project_SetNode", PATH=count, VALUE="10"))
    assert len(payload(ask(peer, "Project_GetImage", PATH=channel, TYPE="RAW"))) == 10


def test_spreadsheet_edits(dev, peer):
    sheet = "Module Application.Module Spreadsheet"
    assert ok(ask(peer, "Project_SpreadsheetSetCell", PATH=sheet, CELLS="1-2@0-1", VALUE="5"))
    reply = ask(peer, "Project_SpreadsheetSetCell", PATH=f"{EVAL}.Int", ROW="0", COLUMN="0", VALUE="1")
    assert attr(reply, "Error") == "Tavo IData Error: Execution"
    # A cell outside the sheet is refused, not taken for done.
    reply = ask(peer, "Project_SpreadsheetSetCellTextColor", PATH=sheet, CELLS="5000@1", COLOR="255")
    assert attr(reply, "DIR") == "ReplyError"

    reader = connect(dev, 32005)
    try:
        start = time.monotonic()
        reply = ask(peer, "Project_SpreadsheetSetCell", PATH=sheet,
                    CELLS="0-4294967295@0-4294967295", VALUE="1")
        assert attr(reply, "DIR") == "ReplyError"
        assert time.monotonic() - start < 1.0
        state = reader.ask(b'<TAVO DIR="Request" CMD="Device_StateGet"/>')
        assert state is not None and attr(state, "DIR") == "ReplyOk"
    finally:
        reader.close()


def test_binary_lengths_are_checked(dev):
    node = f"{EVAL}.Binary"
    # The endpoint's framing refuses a negative length already and drops the
    # connection; the agent refuses it too (unit tests). Either way no success.
    first = connect(dev, 32001)
    try:
        reply = first.ask(request("Project_SetBinary", PATH=node, DATALEN="-4"), timeout=2.0)
        assert reply is None or attr(reply, "DIR") == "ReplyError"
    finally:
        first.close()
    peer = connect(dev, 32001)
    try:
        assert ok(ask(peer, "Project_SetBinary", b"ABCD", PATH=node, DATALEN="4"))
        reply = ask(peer, "Project_SetBinary", b"ABCD", PATH=f"{EVAL}.Int", DATALEN="4")
        assert attr(reply, "Error") == "Tavo IData Error: Execution"
    finally:
        peer.close()
    assert dev.proc.poll() is None
