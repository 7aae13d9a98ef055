"""Project load, save and get through the real `core`: the document on the
command side, the tree on the evaluation side, the notice to the other clients
and the state bits of a failed load."""
import io
import os
import sys
import tarfile
import xml.etree.ElementTree as ET
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from tavo_client import ask_past_notices as ask, attr, connect, header_of  # noqa: E402

FAILED_BITS = 0x8 | 0x20000
COUNTER = "Module Application.Run Counter"
INT = "Module Application.Module Evaluation.Int"


@pytest.fixture
def peers(dev):
    a, b = connect(dev, 32001), connect(dev, 32005)
    yield a, b
    a.close()
    b.close()


def notices(peer, seconds=1.0):
    data = peer.everything(seconds)
    return [n for n in data.split(b"/>") if b'CMD="Project_Changed"' in n]


def state(peer):
    return int(attr(ask(peer, "Device_StateGet"), "STATE"))


def body(reply):
    return reply[len(header_of(reply)):]


def members(archive):
    return sorted(tarfile.open(fileobj=io.BytesIO(archive)).getnames())


def projects(dev):
    return dev.media / "card" / "projects"


def test_no_notice_at_start_up_and_one_per_load(dev, peers):
    a, b = peers
    assert notices(b, 0.5) == []
    assert attr(ask(a, "Project_Save", FILE="a.q_p"), "DIR") == "ReplyOk"
    names = members((projects(dev) / "a.q_p").read_bytes())
    assert "meta.xml" in names and "filter.xml" in names, names
    assert any(n.startswith("content/") for n in names), names
    assert notices(b, 0.5) == []  # a save changes no project
    reply = ask(a, "Project_Load", FILE="a.q_p")
    assert attr(reply, "DIR") == "ReplyOk", reply
    got = notices(b)
    assert len(got) == 1, got
    assert b'NAME="a.q_p"' in got[0], got
    assert notices(a, 0.2) == []  # the requester hears its reply only


def test_a_saved_project_carries_the_browser_settings(dev, peers):
    a, _ = peers
    empty = "Visualization: Empty visualization configuration"
    before = dev.output().count(empty)  # the start-up project has none
    for name in ("v1.q_p", "v2.q_p"):  # the second after loading the first
        assert attr(ask(a, "Project_Save", FILE=name), "DIR") == "ReplyOk"
        with tarfile.open(projects(dev) / name) as tar:
            text = tar.extractfile("Visualization.xml").read().decode()
        assert text.startswith('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'), text
        root = ET.fromstring(text)
        assert (root.tag, root.attrib) == ("Visualization", {"version": "2", "language": "English"})
        assert [child.tag for child in root] == ["Layout"], text
        assert attr(ask(a, "Project_Load", FILE=name), "DIR") == "ReplyOk"
    assert dev.output().count(empty) == before


def test_save_load_get_keep_the_content(dev, peers):
    a, _ = peers
    assert attr(ask(a, "Project_SetNode", PATH=INT, VALUE="7"), "DIR") == "ReplyOk"
    assert attr(ask(a, "Project_Save", FILE="b.q_p"), "DIR") == "ReplyOk"
    first = ask(a, "Project_Get")
    assert attr(first, "DIR") == "ReplyOk", first
    assert int(attr(first, "DATALEN")) == len(body(first))
    assert attr(ask(a, "Project_Load", FILE="b.q_p"), "DIR") == "ReplyOk"
    again = ask(a, "Project_Get")
    assert members(body(again)) == members(body(first))
    assert attr(ask(a, "Project_GetNode", PATH=INT), "VALUE") == "7"


def test_a_broken_project_is_refused_and_the_running_one_stays(dev, peers):
    a, b = peers
    good = projects(dev) / "good.q_p"
    assert attr(ask(a, "Project_SetNode", PATH=INT, VALUE="41"), "DIR") == "ReplyOk"
    assert attr(ask(a, "Project_Save", FILE="good.q_p"), "DIR") == "ReplyOk"
    # A project archive whose tree is random bytes.
    bad = io.BytesIO()
    with tarfile.open(fileobj=bad, mode="w") as tar:
        for name, data in (("content/tree.xml", os.urandom(300)), ("meta.xml", b"")):
            info = tarfile.TarInfo(name)
            info.size = len(data)
            tar.addfile(info, io.BytesIO(data))
    (projects(dev) / "bad.q_p").write_bytes(bad.getvalue())
    notices(b, 0.3)
    before = state(a)
    reply = ask(a, "Project_Load", FILE="bad.q_p")
    assert attr(reply, "Error") == "Tavo IData Error: Execution", reply
    assert state(a) == before
    assert state(a) & FAILED_BITS == 0
    assert notices(b) == []  # nothing changed
    assert attr(ask(a, "Project_GetNode", PATH=INT), "VALUE") == "41"
    assert good.exists()
    assert attr(ask(a, "Project_Load", FILE="good.q_p"), "DIR") == "ReplyOk"
    assert state(a) & FAILED_BITS == 0


@pytest.mark.parametrize("cmd,attributes,error", [
    ("Project_GetSubtree", {"PATH": "Module Application.No Such Module"},
     "Tavo IData Error: Invalid Path"),
    ("Project_GetSubtree", {}, "Tavo Wrong Parameter"),
    ("Project_Load", {"FILE": "missing.q_p"}, "Tavo Error on File Read"),
    ("Project_Load", {"FILE": "../projects/a.q_p"}, "Tavo Error on File Read"),
    ("Project_Save", {}, "Tavo Error on File Write"),
])
def test_refused_transfers_answer_and_the_device_keeps_serving(dev, peers, cmd, attributes, error):
    a, _ = peers
    reply = ask(a, cmd, **attributes)
    assert attr(reply, "Error") == error, reply
    assert attr(ask(a, "Project_GetNode", PATH=COUNTER), "DIR") == "ReplyOk"


def test_a_subtree_is_an_archive_of_the_module(dev, peers):
    a, _ = peers
    reply = ask(a, "Project_GetSubtree", PATH="Module Application.Module Evaluation")
    assert attr(reply, "DIR") == "ReplyOk", reply
    assert "tree.xml" in members(body(reply))


def test_the_read_only_port_refuses_load_and_save(dev, peers):
    _, b = peers
    for cmd in ("Project_Load", "Project_Save"):
        reply = ask(b, cmd, FILE="a.q_p")
        assert attr(reply, "DIR") == "ReplyError", reply
