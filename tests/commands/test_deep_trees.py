"""Trees deeper than the device takes (TreeDepth.h's bound, the top counted), sent by
Project_Set, loaded from the card or opened at start: refused like any content
the evaluation side cannot build, and the device goes on with the project it
ran. A tree at the bound loads, is replaced and comes back whole. Run by
scripts/sanitizers.sh against the sanitizer build under `ulimit -s 512` too."""
import io
import re
import sys
import tarfile
import xml.etree.ElementTree as ElementTree
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from grown_project import TREE, first_format, with_nodes  # noqa: E402
from sandbox import Sandbox  # noqa: E402
from tavo_client import (DEVICE, ask_past_notices as ask, attr, connect, header_of,  # noqa: E402
                         prepare_root, wait_listening)

INT = "Module Application.Module Evaluation.Int"
REFUSED = "Tavo IData Error: Execution"
ROOT = Path(__file__).resolve().parents[2]
MAX_LEVELS = int(re.search(r"kMaxLevels = (\d+);", (ROOT / "platform/idata/TreeDepth.h").read_text()).group(1))
FAILED_BITS = 0x8 | 0x20000


def state(peer):
    return int(attr(ask(peer, "Device_StateGet"), "STATE"))


def with_chain(project, count, cls=b"IDataBasicInt"):
    """The project with a chain of `count` nodes of class `cls`, each the child
    of the one before, below its root node."""
    chain = b"".join(b'<node class="%s" name="c%d" io="0" value="%d">' % (cls, i, i)
                     for i in range(count)) + b"</node>" * count
    return with_nodes(project, chain)


def levels(tree_xml):
    """The nesting of node elements in a tree.xml, read as a stream."""
    deepest = depth = 0
    for event, element in ElementTree.iterparse(io.BytesIO(tree_xml), events=("start", "end")):
        if element.tag != "node":
            continue
        depth += 1 if event == "start" else -1
        deepest = max(deepest, depth)
        if event == "end":
            element.clear()
    return deepest


@pytest.fixture(scope="module")
def saved(dev):
    """The device's own project, its evaluation Int at 77."""
    peer = connect(dev, 32001)
    assert attr(ask(peer, "Project_SetNode", PATH=INT, VALUE="77"), "DIR") == "ReplyOk"
    assert attr(ask(peer, "Project_Save", FILE="base.q_p"), "DIR") == "ReplyOk"
    peer.close()
    return (dev.media / "card" / "projects" / "base.q_p").read_bytes()


def by_set(peer, dev, project):
    return ask(peer, "Project_Set", project, DATALEN=len(project))


def by_load(peer, dev, project):
    (dev.media / "card" / "projects" / "deep.q_p").write_bytes(project)
    return ask(peer, "Project_Load", FILE="deep.q_p")


@pytest.mark.parametrize("chain", [MAX_LEVELS, 100 * MAX_LEVELS])
@pytest.mark.parametrize("send", [by_set, by_load])
def test_a_tree_deeper_than_the_bound_is_refused_and_the_project_runs_on(dev, saved, send, chain):
    peer = connect(dev, 32001)
    before = state(peer)
    # The root node and the chain below it: one level beyond the bound, or far beyond.
    reply = send(peer, dev, with_chain(saved, chain))
    assert attr(reply, "Error") == REFUSED, reply[:300]
    assert dev.proc.poll() is None, dev.output()[-3000:]
    assert attr(ask(peer, "Project_GetNode", PATH=INT), "VALUE") == "77"
    assert state(peer) == before
    peer.close()


# A module's own "Processing Time" child is one level more.
@pytest.mark.parametrize("cls,made", [(b"IDataBasicInt", 0), (b"IDataMod", 1)])
def test_a_tree_at_the_bound_loads_and_comes_back_whole(dev, saved, cls, made):
    peer = connect(dev, 32001)
    chain = MAX_LEVELS - 1 - made
    reply = by_set(peer, dev, with_chain(saved, chain + 1, cls))
    assert attr(reply, "Error") == REFUSED, reply[:300]
    # Set twice: the second replaces the first.
    for _ in range(2):
        reply = by_set(peer, dev, with_chain(saved, chain, cls))
        assert attr(reply, "DIR") == "ReplyOk", reply[:300]
    reply = ask(peer, "Project_Get")
    assert attr(reply, "DIR") == "ReplyOk", reply[:300]
    content = reply[len(header_of(reply)):]
    with tarfile.open(fileobj=io.BytesIO(content)) as archive:
        tree = archive.extractfile(archive.getmember("tree.xml")).read()
    assert levels(tree) == MAX_LEVELS
    assert b'c%d' % (chain - 1) in tree
    # The default project again, for the tests after this one.
    assert attr(ask(peer, "Project_Load", FILE="base.q_p"), "DIR") == "ReplyOk"
    peer.close()


def test_a_first_format_tree_at_the_bound_is_set_and_saved_and_one_over_is_refused(dev, saved):
    peer = connect(dev, 32001)
    base = first_format(saved)
    # Modules: each has a "Processing Time" child of its own, one level more.
    chain = MAX_LEVELS - 2
    reply = by_set(peer, dev, with_chain(base, chain + 1, b"IDataMod"))
    assert attr(reply, "Error") == REFUSED, reply[:300]
    reply = by_set(peer, dev, with_chain(base, chain, b"IDataMod"))
    assert attr(reply, "DIR") == "ReplyOk", reply[:300]
    assert attr(ask(peer, "Project_Save", FILE="first.q_p"), "DIR") == "ReplyOk"
    with tarfile.open(dev.media / "card" / "projects" / "first.q_p") as archive:
        tree = archive.extractfile(archive.getmember(TREE)).read()
    assert tree.startswith(b'<tree format="2">'), tree[:100]
    assert levels(tree) == MAX_LEVELS
    assert b'c%d' % (chain - 1) in tree
    assert attr(ask(peer, "Project_Load", FILE="base.q_p"), "DIR") == "ReplyOk"
    peer.close()


def test_a_start_project_deeper_than_the_bound_gives_an_empty_project(dev, saved, tmp_path):
    root = tmp_path / "boot"
    prepare_root(root, Boot_Project="deep.q_p", Boot_Project_Policy="Start Project")
    (root / "media" / "card" / "projects").mkdir(parents=True, exist_ok=True)
    (root / "media" / "card" / "projects" / "deep.q_p").write_bytes(with_chain(saved, 100 * MAX_LEVELS))
    with Sandbox(DEVICE, root=root) as boot:
        wait_listening(boot)
        opened = boot.wait_for(re.escape("Startup project: policy (Start Project), project name (deep.q_p)"))
        boot.wait_for(re.escape("Failed to create/load IData tree!"), start=opened)
        peer = connect(boot, 32001)
        assert state(peer) & FAILED_BITS == FAILED_BITS
        assert attr(ask(peer, "Project_GetNode", PATH=INT), "DIR") == "ReplyOk"
        peer.close()
        assert boot.stop() == 0
