"""The project the real `core` opens at start: chosen by Boot_Project_Policy, and
never a reason to stop, whatever the file or the setting holds."""
import os
import re
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from sandbox import Sandbox  # noqa: E402
from tavo_client import (DEVICE, ask, attr, connect, flash_xml, ok, prepare_root,  # noqa: E402
                         set_env_value, wait_listening)
from device_peer import FtpServer  # noqa: E402
from grown_project import with_tree  # noqa: E402

INT = "Module Application.Module Evaluation.Int"
FAILED_BITS = 0x8 | 0x20000
COMPATIBILITY = 0x40000


def state(peer):
    return int(attr(ask(peer, "Device_StateGet"), "STATE"))


def value_of(root, key):
    text = flash_xml(root).read_text()
    m = re.search(r"<Name>" + re.escape(key) + r"</Name>.*?<Value>([^<]*)</Value>", text, re.S)
    return m.group(1) if m else ""


@pytest.fixture(scope="module")
def root(tmp_path_factory):
    """A device whose card holds a.q_p with the evaluation's Int at 42."""
    root = tmp_path_factory.mktemp("boot")
    prepare_root(root)
    with Sandbox(DEVICE, root=root) as dev:
        wait_listening(dev)
        peer = connect(dev, 32001)
        assert attr(ask(peer, "Project_SetNode", PATH=INT, VALUE="42"), "DIR") == "ReplyOk"
        assert attr(ask(peer, "Project_Save", FILE="a.q_p"), "DIR") == "ReplyOk"
        peer.close()
        assert dev.stop() == 0
    (root / "core.pid").unlink()
    return root


def boot(root, **settings):
    for key, value in settings.items():
        set_env_value(root, key, value)
    dev = Sandbox(DEVICE, root=root).start()
    (root / "core.pid").unlink()
    wait_listening(dev)
    return dev


def test_the_start_project_runs_after_a_restart(root):
    dev = boot(root, Boot_Project="a.q_p", Boot_Project_Policy="Start Project")
    try:
        dev.wait_for(re.escape("Startup project: policy (Start Project), project name (a.q_p)"))
        peer = connect(dev, 32001)
        assert attr(ask(peer, "Project_GetNode", PATH=INT), "VALUE") == "42"
        assert state(peer) & FAILED_BITS == 0
        peer.close()
        assert dev.stop() == 0
        assert [line for line in dev.lines if re.search("error", line, re.I)] == [], dev.output()
    finally:
        dev.__exit__(None, None, None)


@pytest.mark.parametrize("settings,line", [
    ({"Boot_Project": "none.q_p"}, "Start project (/media/card/projects/none.q_p) doesn't exist."),
    ({"Boot_Project": "../projects/a.q_p"},
     "Start project (/media/card/projects/../projects/a.q_p) doesn't exist."),
    ({"Boot_Project": "/media/card/projects/a.q_p"}, "doesn't exist."),
    ({"Boot_Project": "old.j_p"}, "Start project (/media/card/projects/None) doesn't exist."),
])
def test_a_start_project_that_cannot_be_opened_gives_an_empty_project(root, settings, line):
    dev = boot(root, Boot_Project_Policy="Start Project", **settings)
    try:
        dev.wait_for(re.escape(line))
        peer = connect(dev, 32001)
        assert attr(ask(peer, "Project_GetNode", PATH=INT), "VALUE") != "42"
        peer.close()
        assert dev.stop() == 0
        if settings["Boot_Project"].endswith(".j_p"):
            assert value_of(root, "Boot_Project") == "None"
    finally:
        dev.__exit__(None, None, None)


def test_the_last_loaded_policy_opens_the_last_saved(root):
    dev = boot(root, Boot_Project="none.q_p", Boot_Project_Policy="Last Loaded Project",
               Last_Loaded_Project="a.q_p")
    try:
        dev.wait_for(re.escape("Startup project: policy (Last Loaded Project), project name (a.q_p)"))
        peer = connect(dev, 32001)
        assert attr(ask(peer, "Project_GetNode", PATH=INT), "VALUE") == "42"
        peer.close()
        assert dev.stop() == 0
    finally:
        dev.__exit__(None, None, None)


# Not an archive, empty, or an archive whose tree.xml is not well-formed: the
# failed-load bits, and not "made for another version" (0x40000).
@pytest.mark.parametrize("garbage", [
    lambda good: os.urandom(4096),
    lambda good: b"",
    lambda good: with_broken_tree(good),
], ids=["random", "empty", "broken tree"])
def test_a_corrupt_start_project_sets_the_failed_bits_and_the_device_serves(root, garbage):
    projects = root / "media" / "card" / "projects"
    (projects / "bad.q_p").write_bytes(garbage((projects / "a.q_p").read_bytes()))
    dev = boot(root, Boot_Project="bad.q_p", Boot_Project_Policy="Start Project")
    try:
        opened = dev.wait_for(re.escape("Startup project: policy (Start Project), project name (bad.q_p)"))
        dev.wait_for(re.escape("Failed to create/load IData tree!"), start=opened)
        peer = connect(dev, 32001)
        assert state(peer) & (FAILED_BITS | COMPATIBILITY) == FAILED_BITS
        assert attr(ask(peer, "Project_GetNode", PATH=INT), "DIR") == "ReplyOk"
        assert attr(ask(peer, "Project_Load", FILE="a.q_p"), "DIR") == "ReplyOk"
        assert state(peer) & FAILED_BITS == 0
        peer.close()
        assert dev.proc.poll() is None
        assert dev.stop() == 0
    finally:
        dev.__exit__(None, None, None)


def with_broken_tree(archive):
    """The project archive with its tree.xml cut off mid-element: not well-formed."""
    return with_tree(archive, lambda tree: tree[:len(tree) // 2])


def load_from_card(peer, dev, tmp_path, broken):
    (dev.media / "card" / "projects" / "broken.q_p").write_bytes(broken)
    return ask(peer, "Project_Load", FILE="broken.q_p")


def load_by_number(peer, dev, tmp_path, broken):
    (dev.media / "card" / "projects" / "8_broken.q_p").write_bytes(broken)
    return ask(peer, "Project_Load", NUMBER="8")


def load_from_ftp(peer, dev, tmp_path, broken):
    ftp_root = tmp_path / "ftp"
    ftp_root.mkdir()
    (ftp_root / "remote.q_p").write_bytes(broken)
    server = FtpServer(dev, ftp_root)
    try:
        for key, value in (("ftp-serverip", "127.0.0.1"), ("ftp-username", server.user),
                           ("ftp-passwd", server.password)):
            assert ok(ask(peer, "Configuration_Set", NAME=key, VALUE=value))
        return ask(peer, "Project_Load", FILE="remote.q_p", SOURCE="FTP")
    finally:
        server.stop()


# A load the evaluation side refuses keeps the running project, and the one the
# next start opens: the last that was taken, not the refused file.
@pytest.mark.parametrize("refused_load", [load_from_card, load_by_number, load_from_ftp])
def test_a_refused_load_is_not_what_the_next_start_opens(root, tmp_path, refused_load):
    broken = with_broken_tree((root / "media" / "card" / "projects" / "a.q_p").read_bytes())
    dev = boot(root, Boot_Project_Policy="Start Project", Boot_Project="none.q_p",
               Last_Loaded_Project="")
    try:
        peer = connect(dev, 32001)
        assert ok(ask(peer, "Configuration_Set", NAME="Boot_Project_Policy", VALUE="Last Loaded Project"))
        assert ok(ask(peer, "Project_Load", FILE="a.q_p"))
        reply = refused_load(peer, dev, tmp_path, broken)
        assert attr(reply, "Error") == "Tavo IData Error: Execution", reply
        assert attr(ask(peer, "Project_GetNode", PATH=INT), "VALUE") == "42"
        peer.close()
        assert dev.stop() == 0
    finally:
        dev.__exit__(None, None, None)
    assert value_of(root, "Last_Loaded_Project") == "a.q_p"
    # The power cycle: the line's program is back.
    dev = boot(root)
    try:
        dev.wait_for(re.escape("Startup project: policy (Last Loaded Project), project name (a.q_p)"))
        peer = connect(dev, 32001)
        assert attr(ask(peer, "Project_GetNode", PATH=INT), "VALUE") == "42"
        assert state(peer) & FAILED_BITS == 0
        peer.close()
        assert dev.stop() == 0
    finally:
        dev.__exit__(None, None, None)
