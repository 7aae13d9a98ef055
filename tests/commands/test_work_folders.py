"""The working folders of open projects through the real `core`: links planted
in the temporary folder, a second device on the same temporary folder, and
members of an open project swapped for links before a save."""
import io
import os
import shutil
import subprocess
import sys
import tarfile
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from sandbox import Sandbox  # noqa: E402
from tavo_client import ask_past_notices as ask, attr, connect, DEVICE, ok, prepare_root, set_env_value, wait_listening  # noqa: E402

INT = "Module Application.Module Evaluation.Int"
SECRET = b"bytes of a file outside the device's own " * 8


def projects(root):
    return Path(root) / "media" / "card" / "projects"


def card_files(root):
    """Every file on the card with its bytes, links as what they name."""
    card = Path(root) / "media" / "card"
    return {str(p.relative_to(card)): (os.readlink(p) if p.is_symlink() else p.read_bytes())
            for p in card.rglob("*") if p.is_symlink() or p.is_file()}


def own_folders(root):
    """The devices' private folders in their temporary folder: real folders only."""
    tmp = Path(root) / "tmp"
    return sorted(p for p in tmp.glob("ombrel-projects.*") if p.is_dir() and not p.is_symlink())


def work_folders(root):
    """The folders below the temporary folder that hold an open project (by its
    user image), links not followed."""
    found = []
    for folder, _, _ in os.walk(Path(root) / "tmp"):
        if (Path(folder) / "Visu_Images" / "logo").is_file():
            found.append(Path(folder))
    return found


def work_folder(root):
    found = work_folders(root)
    assert len(found) == 1, found
    return found[0]


@pytest.fixture(scope="module")
def root(tmp_path_factory):
    """A device whose card holds a.q_p (Int 42, a user image "logo") and starts it."""
    root = tmp_path_factory.mktemp("folders")
    prepare_root(root)
    with Sandbox(DEVICE, root=root) as dev:
        wait_listening(dev)
        peer = connect(dev, 32001)
        assert ok(ask(peer, "Project_SetNode", PATH=INT, VALUE="42"))
        assert ok(ask(peer, "Project_Save", FILE="base.q_p"))
        peer.close()
        assert dev.stop() == 0
    (root / "core.pid").unlink()
    src = root / "src"
    with tarfile.open(projects(root) / "base.q_p") as t:
        t.extractall(src)
    (src / "Visu_Images").mkdir()
    (src / "Visu_Images" / "logo").write_bytes(b"the logo")
    subprocess.run(["tar", "-cf", str(projects(root) / "a.q_p"), "-C", str(src), "."], check=True)
    shutil.rmtree(src)
    (projects(root) / "base.q_p").unlink()
    set_env_value(root, "Boot_Project", "a.q_p")
    set_env_value(root, "Boot_Project_Policy", "Start Project")
    return root


@pytest.fixture(scope="module")
def pristine(root):
    return (projects(root) / "a.q_p").read_bytes()


@pytest.fixture
def clean_tmp(root, pristine):
    """Each test starts with the card's a.q_p and an empty temporary folder."""
    def clean():
        shutil.rmtree(Path(root) / "tmp", ignore_errors=True)
        (Path(root) / "tmp").mkdir()
        (projects(root) / "a.q_p").write_bytes(pristine)
    clean()
    yield
    clean()


def start(root):
    dev = Sandbox(DEVICE, root=root).start()
    (Path(root) / "core.pid").unlink()  # the next Sandbox waits for its own pid
    wait_listening(dev)
    return dev


def finish(dev):
    try:
        assert dev.stop() == 0
    finally:
        dev.__exit__(None, None, None)


@pytest.mark.parametrize("name", ["ombrel-projects", "ombrel-projects.planted"])
def test_a_link_planted_in_the_temporary_folder_leaves_the_card_whole(root, clean_tmp, name):
    link = Path(root) / "tmp" / name
    link.symlink_to(projects(root), target_is_directory=True)
    before = card_files(root)
    dev = start(root)
    try:
        peer = connect(dev, 32001)
        assert attr(ask(peer, "Project_GetNode", PATH=INT), "VALUE") == "42"
        assert card_files(root) == before
        assert os.readlink(link) == str(projects(root))
        # The project is open in a folder of the device's own, not in the card.
        folder = work_folder(root)
        assert (folder / "Visu_Images" / "logo").read_bytes() == b"the logo"
        assert folder.stat().st_mode & 0o777 == 0o700
        assert folder.parent in own_folders(root)
        assert folder.parent.stat().st_mode & 0o777 == 0o700
        assert ok(ask(peer, "Project_Save", FILE="b.q_p"))
        assert sorted(p.name for p in projects(root).iterdir()) == ["a.q_p", "b.q_p"]
        (projects(root) / "b.q_p").unlink()
        peer.close()
    finally:
        finish(dev)


def test_a_second_device_on_the_same_temporary_folder_leaves_the_first_ones_project_whole(root, clean_tmp):
    first = start(root)
    try:
        folder = work_folder(root)
        files = sorted(p.relative_to(folder) for p in folder.rglob("*"))
        second = start(root)
        try:
            peer = connect(second, 32001)
            assert attr(ask(peer, "Project_GetNode", PATH=INT), "VALUE") == "42"
            peer.close()
        finally:
            finish(second)
        assert sorted(p.relative_to(folder) for p in folder.rglob("*")) == files
        peer = connect(first, 32001)
        got = ask(peer, "Project_Get")
        assert ok(got), got
        assert ok(ask(peer, "Project_Save", FILE="first.q_p"))
        with tarfile.open(projects(root) / "first.q_p") as saved:
            assert saved.extractfile("Visu_Images/logo").read() == b"the logo"
        (projects(root) / "first.q_p").unlink()
        peer.close()
    finally:
        finish(first)
    # A clean stop takes the folder along; a killed one's goes at the next start.
    assert own_folders(root) == []


def swap_file(folder, outside):
    logo = folder / "Visu_Images" / "logo"
    (outside / "logo").write_bytes(SECRET)
    logo.unlink()
    logo.symlink_to(outside / "logo")


def swap_folder(folder, outside):
    (outside / "logo").write_bytes(SECRET)
    shutil.rmtree(folder / "Visu_Images")
    (folder / "Visu_Images").symlink_to(outside, target_is_directory=True)


@pytest.mark.parametrize("swap", [swap_file, swap_folder])
def test_a_member_swapped_for_a_link_is_never_saved(root, clean_tmp, tmp_path, swap):
    outside = tmp_path / "outside"
    outside.mkdir()
    old = (projects(root) / "a.q_p").read_bytes()
    dev = start(root)
    try:
        peer = connect(dev, 32001)
        swap(work_folder(root), outside)
        for file in ("a.q_p", "c.q_p"):
            reply = ask(peer, "Project_Save", FILE=file)
            assert attr(reply, "Error") == "Tavo Error on File Write", reply
        reply = ask(peer, "TeachPlus_GetFile", FILE="Visu_Images/logo")
        assert attr(reply, "Error") == "Tavo Error on File Read", reply
        assert SECRET[:40] not in reply
        peer.close()
    finally:
        finish(dev)
    assert (projects(root) / "a.q_p").read_bytes() == old
    assert not (projects(root) / "c.q_p").exists()
    assert all(SECRET[:40] not in data for data in card_files(root).values() if isinstance(data, bytes))
    assert (outside / "logo").read_bytes() == SECRET


def test_a_working_folder_swapped_for_a_link_is_never_written_through(root, clean_tmp, tmp_path):
    """The running project's own folder becomes a link to another folder: a save
    writes nothing there and takes nothing of it to the card."""
    other = tmp_path / "other"
    (other / "content").mkdir(parents=True)
    files = {"settings.xml": SECRET, "meta.xml": SECRET + b"meta", "content/tree.xml": SECRET + b"tree"}
    for name, data in files.items():
        (other / name).write_bytes(data)
    listing = lambda: {str(p.relative_to(other)): p.read_bytes() if p.is_file() else None for p in other.rglob("*")}
    before = listing()
    old = (projects(root) / "a.q_p").read_bytes()
    dev = start(root)
    try:
        peer = connect(dev, 32001)
        folder = work_folder(root)
        shutil.rmtree(folder)
        folder.symlink_to(other, target_is_directory=True)
        for file in ("a.q_p", "c.q_p"):
            reply = ask(peer, "Project_Save", FILE=file)
            assert attr(reply, "Error") == "Tavo Error on File Write", reply
        reply = ask(peer, "TeachPlus_GetFile", FILE="settings.xml")
        assert SECRET[:40] not in reply
        peer.close()
    finally:
        finish(dev)
    assert listing() == before
    assert (projects(root) / "a.q_p").read_bytes() == old
    assert not (projects(root) / "c.q_p").exists()
    assert all(SECRET[:40] not in data for data in card_files(root).values() if isinstance(data, bytes))
