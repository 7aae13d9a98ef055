"""The working folder of a replaced project goes off the command path, through the
real `core`: the commands after the replacing Project_Set are answered while its
files are still being removed, and the folder is gone afterwards and at a stop.
What a killed run left waits for no start: the next one answers first and
removes it afterwards."""
import io
import os
import signal
import re
import sys
import tarfile
import time
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from sandbox import Sandbox  # noqa: E402
from tavo_client import ask_past_notices as ask, connect, DEVICE, ok, wait_listening  # noqa: E402

MEMBERS = 20000  # about a second of removal on a quiet ext4 folder
ASIDE = ".removing"


def many_members(base, count):
    """The saved project `base` with `count` records of 1 kB."""
    out = io.BytesIO()
    with tarfile.open(fileobj=io.BytesIO(base)) as src, \
            tarfile.open(fileobj=out, mode="w", format=tarfile.USTAR_FORMAT) as dst:
        for member in src:
            dst.addfile(member, src.extractfile(member) if member.isfile() else None)
        for i in range(count):
            info = tarfile.TarInfo(f"cam/{i:010d}.bmp")
            info.size = 1024
            dst.addfile(info, io.BytesIO(bytes([i & 0xFF]) * 1024))
    return out.getvalue()


def work_entries(dev):
    return sorted(p.name for own in dev.tmp.glob("ombrel-projects.*") for p in own.iterdir())


def wait_for_one_folder(dev, bound=120.0):
    deadline = time.monotonic() + bound
    while len(work_entries(dev)) > 1:
        assert time.monotonic() < deadline, work_entries(dev)
        time.sleep(0.01)


@pytest.fixture
def device():
    with Sandbox(DEVICE) as dev:
        wait_listening(dev)
        peer = connect(dev, 32001, timeout=120)
        assert ok(ask(peer, "Project_Save", FILE="base.q_p"))
        base = (dev.media / "card" / "projects" / "base.q_p").read_bytes()
        big = many_members(base, MEMBERS)
        assert ok(ask(peer, "Project_Set", big, timeout=120, DATALEN=len(big)))
        wait_for_one_folder(dev)
        yield dev, peer, base
        peer.close()


@pytest.mark.parametrize("command", ["Project_Get", "Project_CreateDefaultTree"])
def test_the_command_after_a_replacing_set_does_not_wait_for_the_removal(device, command):
    dev, peer, base = device
    assert ok(ask(peer, "Project_Set", base, timeout=120, DATALEN=len(base)))
    assert ok(ask(peer, command, timeout=120))
    # Answered while the replaced project's files were still going.
    pending = work_entries(dev)
    assert len(pending) > 1, pending
    wait_for_one_folder(dev)


def test_a_default_tree_replacing_the_project_is_answered_before_its_folder_goes(device):
    dev, peer, _ = device
    assert ok(ask(peer, "Project_CreateDefaultTree", timeout=120))
    pending = work_entries(dev)
    assert len(pending) > 1, pending
    wait_for_one_folder(dev)
    assert ok(ask(peer, "Project_Get"))
    # The log says what happened to it: renamed aside, then removed, and not
    # that it was removed when it was only renamed.
    renamed = re.findall(r"Renamed the folder \((\S+)\) aside for removal \((\S+)\)", dev.output())
    assert renamed and all(aside == folder + ASIDE for folder, aside in renamed), renamed
    for folder, aside in renamed:
        dev.wait_for(r"Removed the folder \(" + re.escape(aside) + r"\) in [0-9.]+ s")
        assert not re.search(r"^Removing directory :: " + re.escape(folder) + "$", dev.output(), re.M)


def test_a_stop_during_the_removal_removes_all_and_ends(device):
    dev, peer, base = device
    assert ok(ask(peer, "Project_Set", base, timeout=120, DATALEN=len(base)))
    assert len(work_entries(dev)) > 1
    assert dev.stop(timeout=60) == 0
    # Nothing left behind: not the replaced folder, not the open one, nor the process's own.
    assert list(dev.tmp.glob("ombrel-projects.*")) == [], work_entries(dev)
    assert "Exited." in dev.output()


LEFT_FOLDERS, LEFT_FILES = 50, 3000  # seconds of removal, as a killed run's queue may leave


def test_a_start_answers_before_it_removes_what_a_killed_run_left(tmp_path):
    with Sandbox(DEVICE, root=tmp_path) as dev:
        wait_listening(dev)
        dev.stop(signal.SIGKILL)
    [killed] = dev.tmp.glob("ombrel-projects.*")
    for i in range(LEFT_FOLDERS):
        folder = killed / f"{i:04d}-beef{ASIDE}"
        (folder / "cam").mkdir(parents=True)
        for j in range(LEFT_FILES):
            os.close(os.open(folder / "cam" / f"{j:06d}.bmp", os.O_CREAT | os.O_WRONLY, 0o600))
    with Sandbox(DEVICE, root=tmp_path) as dev:
        started = time.monotonic()
        peer = connect(dev, 32001, timeout=60)
        assert ok(ask(peer, "Project_Get", timeout=60))
        answered = time.monotonic() - started
        [own] = dev.tmp.glob("ombrel-projects.*")
        aside = own / (killed.name + ASIDE)
        # Answered while the killed run's folders were still being removed,
        # moved into the new run's own folder first.
        assert aside.is_dir(), (answered, dev.output())
        assert not killed.exists()
        print(f"answered {answered:.3f} s after the start")
        deadline = time.monotonic() + 120
        while aside.exists():
            assert time.monotonic() < deadline
            time.sleep(0.05)
        dev.wait_for(r"Removed the folder \(.*" + re.escape(aside.name) + r"\) in [0-9.]+ s")
        assert dev.output().count("Set 1 stale project folders aside") == 1
        peer.close()
        assert dev.stop(timeout=60) == 0
