"""Teach-plus playback through the real `core` started with -teachplusplay:
arm and run over three records leaves one result byte per record in the
project's "results.bin"; a load image of a record that does not exist is an
error and the next command is answered."""
import io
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
from test_record_files import ask, body, peer, three  # noqa: E402,F401


@pytest.fixture(scope="module")
def dev():
    with Sandbox(DEVICE + ["-teachplusplay"]) as d:
        wait_listening(d)
        # A project loaded in this mode is opened for playback.
        p = connect(d, 32001)
        try:
            assert attr(ask(p, "Project_Save", FILE="tp.q_p"), "DIR") == "ReplyOk"
            assert attr(ask(p, "Project_Load", FILE="tp.q_p"), "DIR") == "ReplyOk"
        finally:
            p.close()
        yield d
        assert d.stop() == 0


def results_bin(peer):
    reply = ask(peer, "Project_Get")
    assert attr(reply, "DIR") == "ReplyOk", reply[:200]
    with tarfile.open(fileobj=io.BytesIO(body(reply))) as tar:
        member = tar.extractfile("results.bin")
        return member.read() if member else None


def test_arm_and_run_gives_one_result_per_record(peer, three):
    assert attr(ask(peer, "TeachPlus_ArmAndRun", FILE=0), "DIR") == "ReplyOk"
    # The run engine plays the records in its next cycle; the link result names
    # no node, so every record gets 4.
    deadline = time.monotonic() + 5
    blob = results_bin(peer)
    while blob != bytes([4, 4, 4]) and time.monotonic() < deadline:
        time.sleep(0.05)
        blob = results_bin(peer)
    assert blob == bytes([4, 4, 4])
    assert attr(ask(peer, "TeachPlus_ArmAndRunStop"), "DIR") == "ReplyOk"


@pytest.mark.parametrize("attributes, error", [
    ({"FILE": 99}, "Tavo Wrong Parameter"),
    ({}, "Tavo Wrong Parameter"),
])
def test_load_image_checks_the_record(peer, three, attributes, error):
    assert attr(ask(peer, "TeachPlus_LoadImage", **attributes), "Error") == error
    assert attr(ask(peer, "TeachPlus_LoadImage", FILE=1), "DIR") == "ReplyOk"
    assert attr(ask(peer, "TeachPlus_GetFile", FILE="filter.xml"), "DIR") == "ReplyOk"
