"""Projects that must not hold the device nor lose data, through the real `core`:
archives beyond their bounds, working folders of killed runs, a temporary folder
too small for a project, and kills during a save."""
import io
import os
import random
import re
import signal
import subprocess
import sys
import tarfile
import time
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from sandbox import Sandbox  # noqa: E402
from tavo_client import ask_past_notices as ask, attr, connect, DEVICE, ok, prepare_root, request, set_env_value, wait_listening  # noqa: E402

INT = "Module Application.Module Evaluation.Int"
FAILED_BITS = 0x8 | 0x20000
GIB = 1 << 30


def projects(root):
    return Path(root) / "media" / "card" / "projects"


def work_folders(root):
    """The projects' working folders, in the private folders of every run."""
    tmp = Path(root) / "tmp"
    return sorted(p.name for own in tmp.glob("ombrel-projects.*") for p in own.iterdir())


def rss_kib(pid):
    text = Path(f"/proc/{pid}/status").read_text()
    return int(re.search(r"VmRSS:\s+(\d+)", text).group(1))


def sparse_project(folder, base):
    """The saved project base with a GNU sparse member (tar -S) declaring 2 GiB."""
    folder.mkdir(parents=True, exist_ok=True)
    src = folder / "src"
    src.mkdir(exist_ok=True)
    with tarfile.open(fileobj=io.BytesIO(base)) as t:
        t.extractall(src)
    with open(src / "content" / "big", "wb") as f:
        f.truncate(2 * GIB)
    archive = folder / "sparse.q_p"
    subprocess.run(["tar", "-S", "--format=gnu", "-cf", str(archive), "-C", str(src), "."], check=True)
    (src / "content" / "big").unlink()
    return archive.read_bytes()


@pytest.fixture(scope="module")
def root(tmp_path_factory):
    """A device whose card holds a.q_p (Int 42) and sparse.q_p (2 GiB declared)."""
    root = tmp_path_factory.mktemp("limits")
    prepare_root(root)
    with Sandbox(DEVICE, root=root) as dev:
        wait_listening(dev)
        peer = connect(dev, 32001)
        assert ok(ask(peer, "Project_SetNode", PATH=INT, VALUE="42"))
        assert ok(ask(peer, "Project_Save", FILE="a.q_p"))
        peer.close()
        assert dev.stop() == 0
    (root / "core.pid").unlink()
    sparse = sparse_project(tmp_path_factory.mktemp("sparse"), (projects(root) / "a.q_p").read_bytes())
    assert len(sparse) < 200_000
    (projects(root) / "sparse.q_p").write_bytes(sparse)
    return root


def start(root, prefix=None, tmp_size=None, **settings):
    for key, value in settings.items():
        set_env_value(root, key, value)
    dev = Sandbox(DEVICE, root=root, prefix=prefix, tmp_size=tmp_size).start()
    (Path(root) / "core.pid").unlink()
    wait_listening(dev)
    return dev


def finish(dev):
    try:
        assert dev.stop() == 0
    finally:
        dev.__exit__(None, None, None)


def test_an_archive_beyond_its_bounds_is_refused_and_holds_nothing(root):
    # At start, under a 1 GiB address space: refused, shown as a failed load.
    dev = start(root, prefix=["prlimit", f"--as={GIB}", "--"],
                Boot_Project="sparse.q_p", Boot_Project_Policy="Start Project")
    try:
        dev.wait_for(re.escape("member declares 2147483648 bytes"))
        peer = connect(dev, 32001)
        assert int(attr(ask(peer, "Device_StateGet"), "STATE")) & FAILED_BITS == FAILED_BITS
        # The device serves; the running project is then taken over by a set.
        assert ok(ask(peer, "Project_Load", FILE="a.q_p"))
        assert attr(ask(peer, "Project_GetNode", PATH=INT), "VALUE") == "42"
        sparse = (projects(root) / "sparse.q_p").read_bytes()
        reply = ask(peer, "Project_Set", sparse, DATALEN=len(sparse))
        assert attr(reply, "DIR") == "ReplyError", reply
        assert attr(ask(peer, "Project_GetNode", PATH=INT), "VALUE") == "42"
        reply = ask(peer, "Project_Load", FILE="sparse.q_p")
        assert attr(reply, "DIR") == "ReplyError", reply
        assert attr(ask(peer, "Project_GetNode", PATH=INT), "VALUE") == "42"
        assert rss_kib(dev.pid) < 64 * 1024
        peer.close()
    finally:
        finish(dev)


def test_killed_runs_leave_no_working_folder_after_the_next_start(root):
    rng = random.Random(7)
    set_env_value(root, "Boot_Project", "a.q_p")
    set_env_value(root, "Boot_Project_Policy", "Start Project")
    for _ in range(20):
        dev = Sandbox(DEVICE, root=root).start()
        (Path(root) / "core.pid").unlink()
        try:
            # Killed at a random moment: during the start, or during a load.
            if rng.random() < 0.5:
                time.sleep(rng.uniform(0.0, 0.6))
            else:
                wait_listening(dev)
                peer = connect(dev, 32001)
                peer.send(request("Project_Load", FILE="a.q_p"))
                time.sleep(rng.uniform(0.0, 0.05))
            dev.stop(signal.SIGKILL)
        finally:
            dev.__exit__(None, None, None)
    assert len(work_folders(root)) > 0  # what the killed runs left
    dev = start(root)
    try:
        peer = connect(dev, 32001)
        assert attr(ask(peer, "Project_GetNode", PATH=INT), "VALUE") == "42"
        # Only the open project's own folder.
        assert len(work_folders(root)) == 1, work_folders(root)
        peer.close()
    finally:
        finish(dev)


def test_a_temporary_folder_too_small_fails_the_load_and_nothing_cut_is_saved(root, tmp_path):
    # A project with a member larger than the device's whole temporary folder.
    big = tmp_path / "big"
    with tarfile.open(fileobj=io.BytesIO((projects(root) / "a.q_p").read_bytes())) as t:
        t.extractall(big)
    (big / "Visu_Images").mkdir()
    (big / "Visu_Images" / "logo").write_bytes(os.urandom(3 << 20))
    subprocess.run(["tar", "-cf", str(projects(root) / "big.q_p"), "-C", str(big), "."], check=True)
    dev = start(root, tmp_size="2m", Boot_Project="a.q_p", Boot_Project_Policy="Start Project")
    try:
        peer = connect(dev, 32001)
        assert attr(ask(peer, "Project_GetNode", PATH=INT), "VALUE") == "42"
        reply = ask(peer, "Project_Load", FILE="big.q_p")
        assert attr(reply, "DIR") == "ReplyError", reply
        dev.wait_for(re.escape("No space left on device"))
        payload = (projects(root) / "big.q_p").read_bytes()
        reply = ask(peer, "Project_Set", payload, DATALEN=len(payload))
        assert attr(reply, "DIR") == "ReplyError", reply
        # The running project is whole: saved, it holds its tree and no cut member.
        assert ok(ask(peer, "Project_Save", FILE="after.q_p"))
        with tarfile.open(projects(root) / "after.q_p") as saved:
            names = saved.getnames()
            assert any(n.startswith("content/") for n in names), names
            assert not any(n.startswith("Visu_Images") for n in names), names
        assert attr(ask(peer, "Project_GetNode", PATH=INT), "VALUE") == "42"
        peer.close()
    finally:
        finish(dev)


def test_a_kill_during_a_save_leaves_the_old_or_the_new_project(root, tmp_path):
    # Two versions, told apart by their tree and by a record member of each.
    versions = {}
    dev = start(root, Boot_Project="a.q_p", Boot_Project_Policy="Start Project")
    try:
        peer = connect(dev, 32001)
        for value in ("1", "2"):
            folder = tmp_path / value
            with tarfile.open(projects(root) / "a.q_p") as t:
                t.extractall(folder)
            cam = folder / "cam"
            cam.mkdir()
            for i in range(300):
                (cam / f"{i:010d}.bmp").write_bytes(value.encode() * 4000)
            archive = tmp_path / f"v{value}.q_p"
            subprocess.run(["tar", "-cf", str(archive), "-C", str(folder), "."], check=True)
            payload = archive.read_bytes()
            assert ok(ask(peer, "Project_Set", payload, DATALEN=len(payload)))
            assert ok(ask(peer, "Project_Save", FILE="kill.q_p"))
            versions[value] = sorted(tarfile.open(projects(root) / "kill.q_p").getnames())
        peer.close()
    finally:
        finish(dev)
    assert versions["1"] == versions["2"]
    target = projects(root) / "kill.q_p"
    rng = random.Random(11)
    for i in range(50):
        dev = Sandbox(DEVICE, root=root).start()
        (Path(root) / "core.pid").unlink()
        try:
            wait_listening(dev)
            peer = connect(dev, 32001)
            value = str(i % 2 + 1)
            payload = (tmp_path / f"v{value}.q_p").read_bytes()
            assert ok(ask(peer, "Project_Set", payload, DATALEN=len(payload)))
            peer.send(request("Project_Save", FILE="kill.q_p"))
            time.sleep(rng.uniform(0.0, 0.08))
            dev.stop(signal.SIGKILL)
        finally:
            dev.__exit__(None, None, None)
        with tarfile.open(target) as saved:  # never a broken archive
            assert sorted(saved.getnames()) == versions["1"]
            records = {saved.extractfile(m).read(1) for m in saved if m.name.startswith("./cam/")
                       or m.name.startswith("cam/")}
            assert records in ({b"1"}, {b"2"}), records
