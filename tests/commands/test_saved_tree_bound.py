"""Trees at the bound of what a saved tree may take, on the real `core`: the
largest tree of module siblings (which grow most when built) that Project_Set
takes saves to the card and loads back, one module more is refused with the
running project kept, and a save that grew past the bound later says why."""
import io
import re
import sys
import tarfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from grown_project import TREE, with_nodes  # noqa: E402
from sandbox import REPO, Sandbox  # noqa: E402
from tavo_client import DEVICE, ask_past_notices, attr, connect, wait_listening  # noqa: E402

MODULE = b'<node class="IDataMod" name="m" io="0"/>'
INT = "Module Application.Module Evaluation.Int"
STRING = "Module Application.Module Evaluation.String"


def saved_tree_bound():
    """The most a saved tree.xml may take when its tree is taken, as
    docs/protocol.md gives it: one member's bound less the file name's room."""
    text = " ".join((REPO / "docs" / "protocol.md").read_text().split())
    member = re.search(r"\| one member \| (\d+) MiB \| (\d+) MiB \|", text)
    saved = re.search(r"within one member's bound less (\d+) KiB \(([\d,]+) bytes;", text)
    assert member and saved, "the bounds are not in docs/protocol.md"
    bound = int(saved.group(2).replace(",", ""))
    assert bound == (int(member.group(1)) << 20) - (int(saved.group(1)) << 10)
    return bound


def ask(peer, cmd, data=b"", **attributes):
    if data:
        attributes["DATALEN"] = len(data)
    return ask_past_notices(peer, cmd, data, timeout=180, **attributes)


def saved_tree(dev, name):
    with tarfile.open(dev.media / "card" / "projects" / name) as tar:
        return tar.extractfile(TREE).read()


def set_and_save(dev, peer, project, name):
    assert attr(ask(peer, "Project_Set", project), "DIR") == "ReplyOk"
    assert attr(ask(peer, "Project_Save", FILE=name), "DIR") == "ReplyOk"
    return saved_tree(dev, name)


def test_the_largest_tree_taken_saves_and_loads_back_and_one_more_module_is_refused():
    bound = saved_tree_bound()
    with Sandbox(DEVICE) as dev:
        wait_listening(dev)
        peer = connect(dev, 32001)
        assert attr(ask(peer, "Project_Save", FILE="base.q_p"), "DIR") == "ReplyOk"
        base = (dev.media / "card" / "projects" / "base.q_p").read_bytes()

        # What one module takes once built and saved, as the device writes it
        # (each saved under the name its content carries).
        sizes = {k: len(set_and_save(dev, peer, with_nodes(base, MODULE * k), "base.q_p"))
                 for k in (0, 1000, 2000)}
        each, rest = divmod(sizes[1000] - sizes[0], 1000)
        assert rest == 0 and sizes[2000] - sizes[1000] == 1000 * each, sizes
        assert each > 2 * len(MODULE), sizes  # a module grows when built
        # The file name a save writes into the tree has room of its own.
        beside_name = sizes[0] - len("base.q_p")
        largest = (bound - beside_name) // each

        # Saved under a longer name than it came with, it takes that room as well.
        name = "largest-" + "n" * 200 + ".q_p"
        tree = set_and_save(dev, peer, with_nodes(base, MODULE * largest), name)
        assert len(tree) == beside_name + largest * each + len(name)
        assert tree.count(b'<node class="IDataMod" name="m" io="0">') == largest
        assert attr(ask(peer, "Project_Load", FILE=name), "DIR") == "ReplyOk"
        assert attr(ask(peer, "Project_SetNode", PATH=INT, VALUE="77"), "DIR") == "ReplyOk"

        reply = ask(peer, "Project_Set", with_nodes(base, MODULE * (largest + 1)))
        assert attr(reply, "Error") == "Tavo IData Error: Execution", reply
        dev.wait_for(r"the tree would be saved as %d bytes, beyond the %d a saved tree may take" %
                     (beside_name + (largest + 1) * each, bound))
        assert attr(ask(peer, "Project_GetNode", PATH=INT), "VALUE") == "77"

        # Grown past a member's bound by a value set later, the tree is not
        # saved, the file stays, and the log says why.
        before = (dev.media / "card" / "projects" / name).read_bytes()
        value = "s" * (bound + (64 << 10) - len(tree) + 1000)
        assert attr(ask(peer, "Project_SetNode", PATH=STRING, VALUE=value), "DIR") == "ReplyOk"
        reply = ask(peer, "Project_Save", FILE=name)
        assert attr(reply, "Error") == "Tavo Error on File Write", reply
        dev.wait_for(r"project content not stored whole: .*tree\.xml")
        assert (dev.media / "card" / "projects" / name).read_bytes() == before
        peer.close()
        assert dev.stop() == 0
