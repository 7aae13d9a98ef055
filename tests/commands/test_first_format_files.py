"""Trees of the first format as other tools leave them: a byte-order mark
before <tree>, values in bytes that are no UTF-8 (Latin-1, declared or not).
Set by Project_Set or loaded from the card they are taken, and what the device
took saves and loads back the same."""
import io
import re
import sys
import tarfile
import xml.etree.ElementTree as ElementTree
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from grown_project import TREE, first_format, with_tree  # noqa: E402
from tavo_client import ask_past_notices as ask, attr, connect, header_of  # noqa: E402

EVAL = "Module Application.Module Evaluation"
INT = EVAL + ".Int"
STRING = EVAL + ".String"
MARK = b"mark-of-the-string"
BOM = b"\xef\xbb\xbf"
LATIN1_DECLARATION = b'<?xml version="1.0" encoding="ISO-8859-1"?>\n'


def ok(reply):
    return attr(reply, "DIR") == "ReplyOk"


def value_bytes(peer, path):
    """A node's VALUE as the reply's bytes, whatever they are."""
    reply = ask(peer, "Project_GetNode", PATH=path)
    assert ok(reply), reply
    return re.search(rb'\sVALUE="([^"]*)"', header_of(reply)).group(1)


@pytest.fixture(scope="module")
def saved(dev):
    """The device's own project, its evaluation Int at 77 and its String marked."""
    peer = connect(dev, 32001)
    assert ok(ask(peer, "Project_SetNode", PATH=INT, VALUE="77"))
    assert ok(ask(peer, "Project_SetNode", PATH=STRING, VALUE=MARK.decode()))
    assert ok(ask(peer, "Project_Save", FILE="base.q_p"))
    peer.close()
    return (dev.media / "card" / "projects" / "base.q_p").read_bytes()


@pytest.fixture
def peer(dev, saved):
    p = connect(dev, 32001)
    assert ok(ask(p, "Project_SetNode", PATH=INT, VALUE="5"))
    yield p
    # The device's own project again, for the next test.
    assert ok(ask(p, "Project_Load", FILE="base.q_p"))
    p.close()


def by_set(peer, dev, project):
    return ask(peer, "Project_Set", project, DATALEN=len(project))


def by_load(peer, dev, project):
    (dev.media / "card" / "projects" / "edited.q_p").write_bytes(project)
    return ask(peer, "Project_Load", FILE="edited.q_p")


def saved_tree(dev, name):
    with tarfile.open(dev.media / "card" / "projects" / name) as archive:
        return archive.extractfile(archive.getmember(TREE)).read()


@pytest.mark.parametrize("prolog", [b"", b'<?xml version="1.0" encoding="UTF-8"?>\n'])
@pytest.mark.parametrize("send", [by_set, by_load])
def test_a_first_format_tree_after_a_byte_order_mark_is_taken(dev, saved, peer, send, prolog):
    project = with_tree(first_format(saved), lambda tree: BOM + prolog + tree)
    reply = send(peer, dev, project)
    assert ok(reply), reply[:300]
    assert attr(ask(peer, "Project_GetNode", PATH=INT), "VALUE") == "77"


@pytest.mark.parametrize("prolog", [b"", LATIN1_DECLARATION, BOM])
@pytest.mark.parametrize("send", [by_set, by_load])
def test_a_latin1_value_saves_and_loads_back_the_same(dev, saved, peer, send, prolog):
    def latin1(tree):
        assert b'value="%s"' % MARK in tree
        return prolog + tree.replace(b'value="%s"' % MARK, b'value="caf\xe9 \xff\xfe"', 1)

    assert ok(send(peer, dev, with_tree(first_format(saved), latin1)))
    taken = value_bytes(peer, STRING)
    assert taken.startswith(b"caf"), taken
    assert ok(ask(peer, "Project_Save", FILE="latin1.q_p"))
    # The saved tree is XML any reader takes.
    ElementTree.fromstring(saved_tree(dev, "latin1.q_p"))
    assert ok(ask(peer, "Project_SetNode", PATH=STRING, VALUE="other"))
    reply = ask(peer, "Project_Load", FILE="latin1.q_p")
    assert ok(reply), reply[:300]
    assert value_bytes(peer, STRING) == taken
    # Saved again, the tree is the same: the bytes came back as they were stored.
    assert ok(ask(peer, "Project_Save", FILE="again.q_p"))
    assert saved_tree(dev, "again.q_p").replace(b"again.q_p", b"latin1.q_p") == saved_tree(dev, "latin1.q_p")
