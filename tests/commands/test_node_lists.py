"""The visualization's result and overlay lists of trees of unusual shape, on the
real `core`: a chain at the depth limit with long names stays within its memory
bound while it runs and the browser reads its lists, a tree of many siblings
has its lists built once per tree change, not again while the device idles, and
while a tree change's lists are built the browser is never answered with none."""
import re
import sys
import threading
import time
from pathlib import Path

import pytest

HERE = Path(__file__).resolve().parent
for sub in ("TCP", "web"):
    sys.path.insert(0, str(HERE.parent / sub))
from grown_project import with_nodes  # noqa: E402
from sandbox import Sandbox  # noqa: E402
from tavo_client import DEVICE, ask_past_notices, attr, connect, wait_listening  # noqa: E402
from vis_client import WebVis, root  # noqa: E402
from web_client import wait_web  # noqa: E402

MIB = 1 << 20
ROOT = "Module Application"
BUILT = r"Visualization: node lists built"
MAX_LEVELS = int(re.search(r"kMaxLevels = (\d+)",
                           (HERE.parents[1] / "platform/idata/TreeDepth.h").read_text()).group(1))


def ask(peer, cmd, data=b"", **attributes):
    if data:
        attributes["DATALEN"] = len(data)
    return ask_past_notices(peer, cmd, data, timeout=120, **attributes)


def name(i, size):
    return (b"n%d-" % i).ljust(size, b"x")


def result_int(i, size, close=True):
    return b'<node class="IDataBasicInt" name="%s" io="2" value="%d"%s>' % (name(i, size), i, b"/" if close else b"")


def resident(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) * 1024
    raise AssertionError("no VmRSS")


def listed_paths(vis):
    """The paths of the result list, in its order, and the reply's size."""
    body = vis.ask("GetResultNodes")
    nodes = root("ResultNodes", body)
    return [nodes.Entries(i).Path().decode() for i in range(nodes.EntriesLength())], len(body)


@pytest.fixture(scope="module")
def device():
    with Sandbox(DEVICE) as dev:
        wait_listening(dev)
        wait_web(dev)
        peer = connect(dev, 32001)
        assert attr(ask(peer, "Project_Save", FILE="base.q_p"), "DIR") == "ReplyOk"
        base = (dev.media / "card" / "projects" / "base.q_p").read_bytes()
        yield dev, peer, WebVis(dev), base
        peer.close()
        assert dev.stop() == 0


def deep_chain(base, size=64):
    """The base project with a chain of results down to the depth limit, and its length."""
    count = MAX_LEVELS - 1  # below the root node, the first level
    return with_nodes(base, b"".join(result_int(i, size, close=False) for i in range(count))
                      + b"</node>" * count), count


def test_a_chain_at_the_depth_limit_with_long_names_stays_within_its_bound(device):
    dev, peer, vis, base = device
    size = 64
    project, count = deep_chain(base, size)
    tree_xml = len(project)  # the archive holds it and little else
    start = resident(dev.pid)
    bound = start + 64 * MIB + 40 * tree_xml
    peak, stop = [start], threading.Event()

    def sample():
        while not stop.is_set():
            peak[0] = max(peak[0], resident(dev.pid))
            time.sleep(0.01)

    sampler = threading.Thread(target=sample)
    sampler.start()
    try:
        assert attr(ask(peer, "Project_Set", project), "DIR") == "ReplyOk"
        lists = []
        readers = [threading.Thread(target=lambda: lists.append(listed_paths(vis))) for _ in range(4)]
        deadline = time.monotonic() + 10
        time.sleep(2)
        for r in readers:
            r.start()
        for r in readers:
            r.join()
        while time.monotonic() < deadline:
            time.sleep(0.2)
    finally:
        stop.set()
        sampler.join()
    assert peak[0] <= bound, f"peak {peak[0] / MIB:.0f} MiB over {bound / MIB:.0f} MiB"
    paths, reply = lists[0]
    # Every path is the whole line from the root down; the list is a prefix of
    # the chain in its order, cut where its text would outgrow the tree.
    chain = [p for p in paths if "n0-" in p]
    expected, line = [], ROOT
    for i in range(len(chain)):
        line += "." + name(i, size).decode()
        expected.append(line)
    assert chain == expected
    assert 0 < len(chain) < count
    assert reply <= 8 * MIB, reply
    assert attr(ask(peer, "Project_Load", FILE="base.q_p"), "DIR") == "ReplyOk"


def builds(dev, since):
    return sum(1 for line in dev.lines[since:] if re.search(BUILT, line))


def test_many_siblings_have_their_lists_built_once_per_tree_change(device):
    dev, peer, vis, base = device
    count = 50_000
    project = with_nodes(base, b"".join(result_int(i, 8) for i in range(count)))
    for change in (lambda: ask(peer, "Project_Set", project), lambda: ask(peer, "Project_Load", FILE="base.q_p")):
        mark = len(dev.lines)
        assert attr(change(), "DIR") == "ReplyOk"
        dev.wait_for(BUILT, start=mark, timeout=30)
        # Once for the new tree, and at most once more for the browser half's
        # forced request after it reset its page for the new project, which may
        # come a little later.
        after_change, quiet_since = builds(dev, mark), time.monotonic()
        while time.monotonic() - quiet_since < 1.5:
            time.sleep(0.1)
            if builds(dev, mark) != after_change:
                after_change, quiet_since = builds(dev, mark), time.monotonic()
        assert 1 <= after_change <= 2
        # Idle (nothing runs the tree), values set, the browser reading: no rebuild.
        for value in range(3):
            assert attr(ask(peer, "Project_SetNode", PATH=f"{ROOT}.Module Evaluation.Int", VALUE=str(value)),
                        "DIR") == "ReplyOk"
            time.sleep(1.2)
        listed_paths(vis)
        assert builds(dev, mark) == after_change
    # The wide tree's lists came whole, every path its own.
    assert attr(ask(peer, "Project_Set", project), "DIR") == "ReplyOk"
    deadline = time.monotonic() + 30
    siblings = []
    while not siblings and time.monotonic() < deadline:
        time.sleep(0.2)
        if vis.ask("GetResultNodes"):  # the last tree's until the new tree's lists came
            siblings = [p for p in listed_paths(vis)[0] if p.startswith(f"{ROOT}.n")]
    assert siblings == [f"{ROOT}.{name(i, 8).decode()}" for i in range(count)]


def test_the_lists_are_never_an_empty_reply_while_a_tree_change_builds_them(device):
    dev, peer, vis, base = device
    chain, _ = deep_chain(base)
    changes = (
        ("chain", lambda: ask(peer, "Project_Set", chain), lambda paths: any("n0-" in p for p in paths)),
        ("base", lambda: ask(peer, "Project_Load", FILE="base.q_p"),
         lambda paths: not any("n0-" in p for p in paths)),
    )
    for _ in range(3):
        for what, change, arrived in changes:
            assert attr(change(), "DIR") == "ReplyOk"
            # Right after the reply the lists may still be the last tree's, but
            # never an empty reply, which reads as no lists at all.
            deadline, polls, paths = time.monotonic() + 30, 0, []
            while not arrived(paths):
                assert time.monotonic() < deadline and polls < 300, f"{what}: the lists did not come"
                polls += 1
                overlays = vis.ask("GetOverlayNodes")
                assert overlays, f"{what}: empty overlay list reply after {polls} polls"
                root("OverlayNodes", overlays).EntriesLength()
                paths = listed_paths(vis)[0]  # an empty reply fails its reading
