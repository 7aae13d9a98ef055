"""A project content the evaluation side cannot build, sent by Project_Set or
loaded from the card, is refused with its error: the running project goes on
with its values and the state word as they were, and nobody is told of a change."""
import io
import sys
import tarfile
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from tavo_client import ask_past_notices as ask, attr, connect, header_of  # noqa: E402

INT = "Module Application.Module Evaluation.Int"
REFUSED = "Tavo IData Error: Execution"


@pytest.fixture
def peers(dev):
    a, b = connect(dev, 32001), connect(dev, 32005)
    yield a, b
    a.close()
    b.close()


def body(reply):
    return reply[len(header_of(reply)):]


def state(peer):
    return int(attr(ask(peer, "Device_StateGet"), "STATE"))


def project_get_bytes(a, dev):
    """A valid archive, but a tree's serialisation rather than a project."""
    reply = ask(a, "Project_Get")
    assert attr(reply, "DIR") == "ReplyOk", reply
    return body(reply)


def broken_tree_bytes(a, dev):
    """The running project as saved, with its tree.xml cut off mid-element."""
    assert attr(ask(a, "Project_Save", FILE="whole.q_p"), "DIR") == "ReplyOk"
    whole = (dev.media / "card" / "projects" / "whole.q_p").read_bytes()
    out = io.BytesIO()
    with tarfile.open(fileobj=io.BytesIO(whole)) as src, tarfile.open(fileobj=out, mode="w") as dst:
        names = src.getnames()
        assert any(n.endswith("tree.xml") for n in names), names
        for member in src.getmembers():
            data = src.extractfile(member).read() if member.isfile() else b""
            if member.name.endswith("tree.xml"):
                data = data[:len(data) // 2]
            member.size = len(data)
            dst.addfile(member, io.BytesIO(data))
    return out.getvalue()


def by_set(a, dev, content):
    return ask(a, "Project_Set", content, DATALEN=len(content))


def by_load(a, dev, content):
    (dev.media / "card" / "projects" / "refused.q_p").write_bytes(content)
    return ask(a, "Project_Load", FILE="refused.q_p")


@pytest.mark.parametrize("content", [project_get_bytes, broken_tree_bytes])
@pytest.mark.parametrize("send", [by_set, by_load])
def test_a_refused_project_leaves_the_running_one(dev, peers, content, send):
    a, b = peers
    assert attr(ask(a, "Project_SetNode", PATH=INT, VALUE="77"), "DIR") == "ReplyOk"
    refused = content(a, dev)
    b.everything(0.2)
    before = state(a)
    reply = send(a, dev, refused)
    assert attr(reply, "Error") == REFUSED, reply
    assert attr(ask(a, "Project_GetNode", PATH=INT), "VALUE") == "77"
    assert state(a) == before
    assert b'CMD="Project_Changed"' not in b.everything(0.5)
    # The document went back with the tree: a save holds the running project.
    assert attr(ask(a, "Project_Save", FILE="after.q_p"), "DIR") == "ReplyOk"
    assert attr(ask(a, "Project_SetNode", PATH=INT, VALUE="5"), "DIR") == "ReplyOk"
    assert attr(ask(a, "Project_Load", FILE="after.q_p"), "DIR") == "ReplyOk"
    assert attr(ask(a, "Project_GetNode", PATH=INT), "VALUE") == "77"
