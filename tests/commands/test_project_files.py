"""Project and file commands of the real `core`: save, load by name and number,
set, clear and the default tree, on the card and over FTP; names that would
leave their folder are refused and leave nothing behind, and no download is
written through a link or outlives a killed run, while a start leaves what
another running process on the same card still writes alone."""
import fcntl
import io
import os
import shutil
import signal
import struct
import sys
import tarfile
import time
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from tavo_client import (DEVICE, ask, attr, connect, flash_xml, header_of, ok, request,  # noqa: E402
                         wait_listening)
from device_peer import FtpServer  # noqa: E402
from sandbox import Sandbox  # noqa: E402

INT = "Module Application.Module Evaluation.Int"
OCR = "Module Application.Module OCR"
FILE_WRITE = "Tavo Error on File Write"
FILE_READ = "Tavo Error on File Read"


@pytest.fixture(scope="module")
def peer(dev):
    p = connect(dev, 32001)
    yield p
    p.close()


def projects(dev):
    return dev.media / "card" / "projects"


def last_loaded(dev):
    text = flash_xml(dev.root).read_text()
    return text.split("<Name>Last_Loaded_Project</Name>", 1)[1].split("<Value>", 1)[1].split("<")[0]


def files_named(dev, name):
    return [p for p in dev.root.rglob(name)]


def test_default_tree_saved_on_the_card_is_the_last_loaded(dev, peer):
    assert ok(ask(peer, "Project_CreateDefaultTree")), "default tree"
    assert ok(ask(peer, "Project_Save", FILE="a.q_p"))
    assert (projects(dev) / "a.q_p").stat().st_size > 0
    assert last_loaded(dev) == "a.q_p"
    # A save into a folder of the card leaves the last loaded name alone.
    assert ok(ask(peer, "Project_Save", FILE="sub/b.q_p"))
    assert (projects(dev) / "sub" / "b.q_p").is_file()
    assert last_loaded(dev) == "a.q_p"


@pytest.mark.parametrize("attributes,error", [
    ({"FILE": "a.txt"}, "Tavo General Error - Unknown error"),
    ({"FILE": "../../tmp/x.q_p"}, FILE_WRITE),
    ({"FILE": "/tmp/x.q_p"}, FILE_WRITE),
    ({"FILE": "sub/../../x.q_p"}, FILE_WRITE),
    ({"FILE": "x.q_p", "DESTINATION": ""}, FILE_WRITE),
    ({"FILE": "x.q_p", "DESTINATION": "USB"}, FILE_WRITE),
    ({}, FILE_WRITE),
])
def test_refused_saves_write_nothing(dev, peer, attributes, error):
    reply = ask(peer, "Project_Save", **attributes)
    assert attr(reply, "Error") == error, reply
    assert files_named(dev, "x.q_p") == [] and files_named(dev, "a.txt") == []
    assert ok(ask(peer, "Project_GetName"))


@pytest.mark.parametrize("attributes,error", [
    ({"FILE": "a.q_p"}, None),
    ({"FILE": "sub/b.q_p"}, None),
    ({"FILE": "a.q_p", "SOURCE": "SD"}, None),
    ({"FILE": "missing.q_p"}, FILE_READ),
    ({"FILE": "a.q_p.bak"}, FILE_READ),          # on the card, but no project
    ({"FILE": "../projects/a.q_p"}, FILE_READ),
    ({"FILE": "/media/card/projects/a.q_p"}, FILE_READ),
    ({"FILE": "a.q_p", "SOURCE": ""}, FILE_READ),
    ({"FILE": "", "NUMBER": "99"}, FILE_READ),
])
def test_load_by_name(dev, peer, attributes, error):
    shutil.copy(projects(dev) / "a.q_p", projects(dev) / "a.q_p.bak")
    reply = ask(peer, "Project_Load", **attributes)
    if error is None:
        assert ok(reply), reply
    else:
        assert attr(reply, "Error") == error, reply
    assert ok(ask(peer, "Project_GetNode", PATH=INT))


def test_load_by_number_picks_from_what_is_on_the_card(dev, peer):
    # Put there behind the device's back: the listing is read at each request.
    for name in ("3_three.q_p", "7_seven.q_p", "7_seven.txt"):
        shutil.copy(projects(dev) / "a.q_p", projects(dev) / name)
    assert ok(ask(peer, "Project_Load", NUMBER="7"))
    assert last_loaded(dev) == "7_seven.q_p"
    assert ok(ask(peer, "Project_Load", FILE="", NUMBER="3"))
    assert last_loaded(dev) == "3_three.q_p"
    assert attr(ask(peer, "Project_Load", NUMBER="5"), "Error") == FILE_READ


def test_get_gives_datalen_bytes(dev, peer):
    got = ask(peer, "Project_Get")
    assert int(attr(got, "DATALEN")) == len(got) - len(header_of(got)) > 0


def test_set_takes_a_project_archive_and_refuses_garbage(dev, peer):
    assert ok(ask(peer, "Project_SetNode", PATH=INT, VALUE="11"))
    assert ok(ask(peer, "Project_Save", FILE="s.q_p"))
    archive = (projects(dev) / "s.q_p").read_bytes()
    assert ok(ask(peer, "Project_Clear"))
    assert attr(ask(peer, "Project_GetNode", PATH=INT), "VALUE") != "11"
    for garbage in (os.urandom(700), b"\0" * 1024):
        reply = ask(peer, "Project_Set", garbage, DATALEN=len(garbage))
        assert attr(reply, "DIR") == "ReplyError", reply
    assert attr(ask(peer, "Project_Set"), "DIR") == "ReplyError"
    assert ok(ask(peer, "Project_Set", archive, DATALEN=len(archive)))
    assert attr(ask(peer, "Project_GetNode", PATH=INT), "VALUE") == "11"


def use_ftp(peer, server):
    for key, value in (("ftp-serverip", "127.0.0.1"), ("ftp-username", server.user),
                       ("ftp-passwd", server.password)):
        assert ok(ask(peer, "Configuration_Set", NAME=key, VALUE=value))


def test_save_and_load_over_ftp(dev, peer, tmp_path):
    ftp_root = tmp_path / "ftp"
    (ftp_root / "remote").mkdir(parents=True)
    server = FtpServer(dev, ftp_root)
    try:
        use_ftp(peer, server)
        assert ok(ask(peer, "Project_SetNode", PATH=INT, VALUE="23"))
        assert ok(ask(peer, "Project_Save", FILE="f.q_p", DESTINATION="FTP"))
        assert (ftp_root / "f.q_p").stat().st_size > 0
        assert ok(ask(peer, "Project_Save", FILE="remote/g.q_p", DESTINATION="FTP"))
        assert (ftp_root / "remote" / "g.q_p").is_file()
        reply = ask(peer, "Project_Save", FILE="../h.q_p", DESTINATION="FTP")
        assert attr(reply, "Error") == FILE_WRITE
        assert files_named(dev, "h.q_p") == [] and not (tmp_path / "h.q_p").exists()
        # Back from the server into the projects folder.
        (projects(dev) / "g.q_p").unlink(missing_ok=True)
        assert ok(ask(peer, "Project_Clear"))
        assert ok(ask(peer, "Project_Load", FILE="remote/g.q_p", SOURCE="FTP"))
        assert (projects(dev) / "g.q_p").is_file()
        assert attr(ask(peer, "Project_GetNode", PATH=INT), "VALUE") == "23"
        assert attr(ask(peer, "Project_Load", FILE="none.q_p", SOURCE="FTP"), "Error") == FILE_READ
        # After a transfer in a remote folder the next one starts in the root again.
        assert ok(ask(peer, "Project_Save", FILE="i.q_p", DESTINATION="FTP"))
        assert (ftp_root / "i.q_p").is_file() and not (ftp_root / "remote" / "i.q_p").exists()
    finally:
        server.stop()


@pytest.mark.parametrize("cmd,attributes,error", [
    ("Project_OcrSaveFont", {"FILE": "f.txt"}, FILE_WRITE),
    ("Project_OcrSaveFont", {"FILE": "../projects/f.q_bf"}, FILE_WRITE),
    ("Project_OcrSaveFont", {"FILE": "/tmp/f.q_bf"}, FILE_WRITE),
    ("Project_OcrLoadFont", {"FILE": "missing.q_bf"}, FILE_READ),
    ("Project_OcrLoadFont", {"FILE": "../fonts/f.q_bf"}, FILE_READ),
    ("Project_OcrLoadFont", {"FILE": "notes.txt"}, FILE_READ),
    # Read from the card and handed on: without PATH no OCR module takes it.
    ("Project_OcrLoadFont", {"FILE": "f.q_bf"}, "Tavo IData Error: Execution"),
])
def test_font_files_stay_in_the_font_folder(dev, peer, cmd, attributes, error):
    fonts = dev.media / "card" / "fonts"
    (fonts / "f.q_bf").write_bytes(b"font")
    (fonts / "notes.txt").write_bytes(b"text")
    assert attr(ask(peer, cmd, **attributes), "Error") == error
    assert [p.relative_to(dev.media) for p in dev.root.rglob("f.q_bf")] == [Path("card/fonts/f.q_bf")]
    assert ok(ask(peer, "Project_GetName"))


def font_file(glyphs):
    """A font file: "QBF1", the glyph count, then code, width, height and pixels."""
    data = b"QBF1" + struct.pack("<I", len(glyphs))
    for code, width, height, pixels in glyphs:
        data += struct.pack("<IBB", code, width, height) + bytes(pixels)
    return data


def glyphs_of(data):
    assert data[:4] == b"QBF1", data[:16]
    (count,), at, glyphs = struct.unpack_from("<I", data, 4), 8, {}
    for _ in range(count):
        code, width, height = struct.unpack_from("<IBB", data, at)
        at += 6
        glyphs[chr(code)] = (width, height, data[at:at + width * height])
        at += width * height
    assert at == len(data)
    return glyphs


def test_a_saved_font_loads_back_into_the_ocr_module(dev, peer):
    fonts = dev.media / "card" / "fonts"
    assert ok(ask(peer, "Project_CreateDefaultTree"))

    def save(name):
        reply = ask(peer, "Project_OcrSaveFont", FILE=name, PATH=OCR)
        assert ok(reply), reply
        return (fonts / name).read_bytes()

    digits = save("digits.q_bf")
    glyphs = glyphs_of(digits)
    assert sorted(glyphs) == list("0123456789")
    assert all(w == 5 and h == 7 and set(px) <= {0, 255} for w, h, px in glyphs.values())
    assert len({px for _, _, px in glyphs.values()}) == 10

    other = font_file([(ord("A"), 2, 2, [1, 2, 3, 4]), (0x20AC, 1, 3, [7, 8, 9])])
    (fonts / "other.q_bf").write_bytes(other)
    assert ok(ask(peer, "Project_OcrLoadFont", FILE="other.q_bf", PATH=OCR))
    assert save("back.q_bf") == other

    # A broken file, or one for a node without font, changes nothing.
    (fonts / "broken.q_bf").write_bytes(other[:-1])
    for attributes, error in (({"FILE": "broken.q_bf", "PATH": OCR}, "Tavo IData Error: Invalid Value"),
                              ({"FILE": "digits.q_bf", "PATH": INT}, "Tavo IData Error: Execution")):
        assert attr(ask(peer, "Project_OcrLoadFont", **attributes), "Error") == error
    assert save("again.q_bf") == other

    # Back to the first font, saved into a folder below the fonts.
    assert ok(ask(peer, "Project_OcrLoadFont", FILE="digits.q_bf", PATH=OCR))
    (fonts / "sub").mkdir(exist_ok=True)
    assert save("sub/digits.q_bf") == digits
    assert not [p for p in dev.root.rglob("*.q_bf") if fonts not in p.parents]

    reply = ask(peer, "Project_OcrSaveFont", FILE="none.q_bf", PATH=INT)
    assert attr(reply, "Error") == "Tavo IData Error: System out of memory", reply
    assert not (fonts / "none.q_bf").exists()


def card_listing(dev):
    card = dev.media / "card"
    return sorted(str(p.relative_to(card)) for p in card.rglob("*"))


# A file from FTP replaces the card's file of its name only once it has loaded:
# refused, the download is gone and the card's file loads as before.
@pytest.mark.parametrize("kind,remote,error", [
    ("project", os.urandom(700), FILE_READ),
    ("project", None, None),  # a project: it replaces the card's
    ("font", os.urandom(700), "Tavo IData Error: Invalid Value"),
    ("font", font_file([(ord("B"), 1, 1, [9])]), None),
], ids=["refused project", "project", "refused font", "font"])
def test_a_download_from_ftp_replaces_the_cards_file_only_once_loaded(dev, peer, tmp_path, kind, remote,
                                                                      error):
    ftp_root = tmp_path / "ftp"
    ftp_root.mkdir()
    assert ok(ask(peer, "Project_CreateDefaultTree"))
    if kind == "project":
        name, folder = "good.q_p", projects(dev)
        assert ok(ask(peer, "Project_SetNode", PATH=INT, VALUE="31"))
        assert ok(ask(peer, "Project_Save", FILE=name))
        if remote is None:
            assert ok(ask(peer, "Project_SetNode", PATH=INT, VALUE="32"))
            assert ok(ask(peer, "Project_Save", FILE="other.q_p"))
            remote = (folder / "other.q_p").read_bytes()
        load = {"cmd": "Project_Load", "FILE": name}
    else:
        name, folder = "good.q_bf", dev.media / "card" / "fonts"
        (folder / name).write_bytes(font_file([(ord("A"), 1, 1, [7])]))
        load = {"cmd": "Project_OcrLoadFont", "FILE": name, "PATH": OCR}
    old = (folder / name).read_bytes()
    (ftp_root / name).write_bytes(remote)
    before = card_listing(dev)
    server = FtpServer(dev, ftp_root)
    try:
        use_ftp(peer, server)
        reply = ask(peer, load["cmd"], SOURCE="FTP", **{k: v for k, v in load.items() if k != "cmd"})
    finally:
        server.stop()
    assert attr(reply, "Error") == error, reply
    assert (folder / name).read_bytes() == (old if error else remote)
    assert card_listing(dev) == before, "no download is left on the card"
    reply = ask(peer, load["cmd"], **{k: v for k, v in load.items() if k != "cmd"})
    assert ok(reply), reply
    if kind == "project":
        assert attr(ask(peer, "Project_GetNode", PATH=INT), "VALUE") == ("31" if error else "32")


@pytest.mark.parametrize("kind", ["project", "font"])
def test_a_link_at_the_partial_download_name_is_replaced_not_written_through(dev, peer, tmp_path,
                                                                            kind):
    ftp_root = tmp_path / "ftp"
    ftp_root.mkdir()
    assert ok(ask(peer, "Project_CreateDefaultTree"))
    if kind == "project":
        name, folder = "linked.q_p", projects(dev)
        assert ok(ask(peer, "Project_Save", FILE="source.q_p"))
        remote = (folder / "source.q_p").read_bytes()
        load = dict(cmd="Project_Load", FILE=name)
    else:
        name, folder = "linked.q_bf", dev.media / "card" / "fonts"
        remote = font_file([(ord("C"), 1, 1, [5])])
        load = dict(cmd="Project_OcrLoadFont", FILE=name, PATH=OCR)
    (ftp_root / name).write_bytes(remote)
    # Outside the card, named as the device sees it.
    outside = dev.var_opt / "outside.txt"
    outside.write_bytes(b"precious")
    before = card_listing(dev)
    (folder / f".{name}.download.part").symlink_to("/var/opt/outside.txt")
    server = FtpServer(dev, ftp_root)
    try:
        use_ftp(peer, server)
        reply = ask(peer, SOURCE="FTP", **load)
    finally:
        server.stop()
    assert ok(reply), reply
    assert outside.read_bytes() == b"precious"
    target = folder / name
    assert not target.is_symlink() and target.read_bytes() == remote
    assert card_listing(dev) == sorted(before + [str(target.relative_to(dev.media / "card"))])


def load_until_landing(dev, peer, server, name, partial):
    """Asks for Project_Load of `name` from the FTP server; returns once its
    download has begun to land at `partial`."""
    use_ftp(peer, server)
    peer.send(request("Project_Load", FILE=name, SOURCE="FTP"))
    deadline = time.monotonic() + 8
    while not partial.exists():
        assert time.monotonic() < deadline, dev.output()
        time.sleep(0.05)


def test_a_download_killed_half_way_is_removed_at_the_next_start(tmp_path):
    root, ftp_root = tmp_path / "dev", tmp_path / "ftp"
    ftp_root.mkdir()
    (ftp_root / "p.q_p").write_bytes(bytes(range(256)) * 4)
    partial = root / "media" / "card" / "projects" / ".p.q_p.download.part"
    with Sandbox(DEVICE, root=root) as d:
        wait_listening(d)
        p = connect(d, 32001)
        # The file trickles in: the device is killed while it lands.
        server = FtpServer(d, ftp_root, slow="retr")
        try:
            load_until_landing(d, p, server, "p.q_p", partial)
            d.stop(signal.SIGKILL)
        finally:
            server.stop()
            p.close()
    assert partial.exists()
    with Sandbox(DEVICE, root=root) as d:
        wait_listening(d)
        assert not partial.exists()
        line = "Removed the download (/media/card/projects/.p.q_p.download.part) that an earlier run left"
        assert line in d.output()
        assert d.stop() == 0


def padded(project, size):
    """The project archive with a member of `size` random bytes added."""
    out = io.BytesIO()
    with tarfile.open(fileobj=io.BytesIO(project)) as src, tarfile.open(fileobj=out, mode="w",
                                                                       format=tarfile.USTAR_FORMAT) as dst:
        for member in src:
            dst.addfile(member, src.extractfile(member) if member.isfile() else None)
        pad = tarfile.TarInfo("pad.bin")
        pad.size = size
        dst.addfile(pad, io.BytesIO(os.urandom(size)))
    return out.getvalue()


def test_a_second_start_on_the_same_card_leaves_a_running_download_alone(tmp_path):
    """While a throttled download lands in one device, another starts on the
    same card (the same folders, seen through bind mounts of their own): its
    sweep of leftovers passes over the download, which loads."""
    root, ftp_root = tmp_path / "dev", tmp_path / "ftp"
    ftp_root.mkdir()
    name = "/media/card/projects/.big.q_p.download.part"
    partial = root / name.lstrip("/")
    with Sandbox(DEVICE, root=root) as first:
        wait_listening(first)
        peer = connect(first, 32001)
        assert ok(ask(peer, "Project_SetNode", PATH=INT, VALUE="41"))
        assert ok(ask(peer, "Project_Save", FILE="big.q_p"))
        saved = projects(first) / "big.q_p"
        # Some 5 s at 32 KiB/s, well inside the transfer's bounds.
        (ftp_root / "big.q_p").write_bytes(padded(saved.read_bytes(), 160 * 1024))
        assert ok(ask(peer, "Project_SetNode", PATH=INT, VALUE="7"))
        server = FtpServer(first, ftp_root, slow="throttled")
        try:
            load_until_landing(first, peer, server, "big.q_p", partial)
            with Sandbox(DEVICE, root=root) as second:
                wait_listening(second)
                swept = second.output()
                second.stop()
            reply = peer.reply(timeout=40)
        finally:
            server.stop()
        assert reply is not None and ok(reply), first.output()
        assert f"Left the download ({name}) alone: a running process holds it" in swept, swept
        assert "Removed the download" not in swept
        assert attr(ask(peer, "Project_GetNode", PATH=INT), "VALUE") == "41"
        assert not partial.exists() and saved.stat().st_size > 160 * 1024
        peer.close()
        assert first.stop() == 0


@pytest.mark.parametrize("held,error,runs", [
    # Another core's finished download, waiting for its load to take it.
    (".x.q_p.download", FILE_READ, "5"),
    # The card's file itself, as a save or a load that just put it there holds it.
    ("x.q_p", FILE_WRITE, "23"),
])
def test_an_ftp_load_replaces_no_file_another_running_process_holds(dev, peer, tmp_path, held, error, runs):
    ftp_root = tmp_path / "ftp"
    ftp_root.mkdir()
    server = FtpServer(dev, ftp_root)
    use_ftp(peer, server)
    assert ok(ask(peer, "Project_SetNode", PATH=INT, VALUE="23"))
    assert ok(ask(peer, "Project_Save", FILE="x.q_p", DESTINATION="FTP"))
    assert ok(ask(peer, "Project_SetNode", PATH=INT, VALUE="5"))
    path = projects(dev) / held
    path.unlink(missing_ok=True)
    path.write_bytes(b"another process's bytes")
    fd = os.open(path, os.O_RDONLY)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX)
        reply = ask(peer, "Project_Load", FILE="x.q_p", SOURCE="FTP")
        # Not ReplyOk: the card does not hold the file the device would run.
        assert attr(reply, "Error") == error, (reply, dev.output())
        assert path.read_bytes() == b"another process's bytes"
        assert attr(ask(peer, "Project_GetNode", PATH=INT), "VALUE") == runs
        assert [p.name for p in projects(dev).glob(".x.q_p.download*") if p != path] == []
    finally:
        os.close(fd)
        path.unlink()
        server.stop()
    # Once nobody holds it, the same load puts its file on the card.
    server = FtpServer(dev, ftp_root)
    try:
        assert ok(ask(peer, "Project_Load", FILE="x.q_p", SOURCE="FTP"))
        assert (projects(dev) / "x.q_p").read_bytes() == (ftp_root / "x.q_p").read_bytes()
        assert attr(ask(peer, "Project_GetNode", PATH=INT), "VALUE") == "23"
    finally:
        server.stop()
        (projects(dev) / "x.q_p").unlink()


# What an earlier run may have left, as the device sees it, and what the start
# removes of it: its own downloads in the folders downloads land in and the
# archives of killed saves in the projects folder, unless a running process
# holds them ("locked": a lock this test holds), and nothing else.
DOWNLOAD, SAVE = "download", "unfinished project archive"
LEFT = [
    ("/media/card/projects/.a.q_p.download.part", "file", DOWNLOAD),
    # Killed after the download, before it took the card file's place.
    ("/media/card/projects/.a.q_p.download", "file", DOWNLOAD),
    ("/media/card/projects/.l.q_p.download.part", "link", DOWNLOAD),
    ("/media/card/fonts/.f.q_bf.download", "file", DOWNLOAD),
    ("/var/opt/ombrel/application/.fw.tgz.sig.download.part", "file", DOWNLOAD),
    ("/media/card/projects/.d.q_p.download", "folder", None),
    ("/media/card/projects/.download", "file", None),
    ("/media/card/projects/a.q_p.download", "file", None),
    ("/media/card/projects/.a.q_p.download.bak", "file", None),
    ("/media/card/projects/sub/.s.q_p.download", "file", None),
    ("/media/card/output/.o.txt.download", "file", None),
    ("/media/card/projects/.h.q_p.download", "locked", None),
    ("/media/card/projects/x.q_p.tmp", "file", SAVE),
    ("/media/card/projects/.x.q_p.tmp", "file", SAVE),
    ("/media/card/projects/l.q_p.tmp", "link", SAVE),
    ("/media/card/projects/h.q_p.tmp", "locked", None),
    ("/media/card/projects/d.q_p.tmp", "folder", None),
    ("/media/card/projects/.q_p.tmp", "file", None),
    ("/media/card/projects/x.tmp", "file", None),
    ("/media/card/projects/x.q_p.tmp.bak", "file", None),
    ("/media/card/projects/sub/s.q_p.tmp", "file", None),
    ("/media/card/x.q_p.tmp", "file", None),
    ("/media/card/fonts/f.q_p.tmp", "file", None),
]


def test_the_start_removes_only_the_downloads_and_saves_an_earlier_run_left(tmp_path):
    root = tmp_path / "dev"
    outside = root / "var" / "opt" / "outside.txt"
    outside.parent.mkdir(parents=True)
    outside.write_bytes(b"precious")
    locks = []
    for name, kind, _ in LEFT:
        path = root / name.lstrip("/")
        path.parent.mkdir(parents=True, exist_ok=True)
        if kind in ("file", "locked"):
            path.write_bytes(b"left")
        elif kind == "link":
            path.symlink_to("/var/opt/outside.txt")
        else:
            (path / "inside").mkdir(parents=True)
        if kind == "locked":
            locks.append(os.open(path, os.O_RDONLY))
            fcntl.flock(locks[-1], fcntl.LOCK_EX)
    try:
        with Sandbox(DEVICE, root=root) as d:
            wait_listening(d)
            for name, kind, what in LEFT:
                path = root / name.lstrip("/")
                assert os.path.lexists(path) != bool(what), name
                for text in ("download", "unfinished project archive"):
                    line = f"Removed the {text} ({name}) that an earlier run left"
                    assert (line in d.output()) == (what == text), name
                held = f"({name}) alone: a running process holds it"
                assert (held in d.output()) == (kind == "locked"), name
            assert outside.read_bytes() == b"precious"
            assert (root / "media/card/projects/.d.q_p.download/inside").is_dir()
            assert d.stop() == 0
    finally:
        for fd in locks:
            os.close(fd)
