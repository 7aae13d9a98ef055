"""The browser half's request handler in the real process: requests built with
the code flatc generated from the schema, posted over HTTP to the visualization
endpoint of the device's web server."""
import random
import signal
import struct
import sys
import threading
import time
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from sandbox import Sandbox  # noqa: E402
from tavo_client import DEVICE, wait_listening  # noqa: E402
from vis_client import WebVis, image_of, request, root  # noqa: E402
from web_client import wait_web  # noqa: E402

LAYOUT = ("<Layout><w><nodePath>Module Application.Run Counter</nodePath>"
          "<overlays><a>Module Application.Module Evaluation.Int</a></overlays></w></Layout>")
OTHER_LAYOUT = "<Layout><w><nodePath>Module Application.Other</nodePath></w></Layout>"


def start():
    return Sandbox(DEVICE)


@pytest.fixture(scope="module")
def host():
    with start() as dev:
        wait_listening(dev)
        wait_web(dev)
        vis = WebVis(dev)
        yield dev, vis
        vis.close()
        assert dev.stop() == 0


def notifications(state):
    return [(state.Notifications(i).Message().decode(), state.Notifications(i).IsError())
            for i in range(state.NotificationsLength())]


def result(data):
    r = root("ProjectResult", data)
    return r.Success(), r.Status().decode()


def layout(vis):
    return root("LayoutData", vis.ask("GetLayout")).Layout().decode()


def logo(vis, name):
    return image_of(root("LogoImage", vis.ask("GetLogoImage", image=(name, None))).Image())


def out_of_range_request():
    """A Request whose content offset points far beyond the body."""
    body = bytearray(request("Echo", text="abc"))
    table = struct.unpack_from("<I", body, 0)[0]
    vtable = table - struct.unpack_from("<i", body, table)[0]
    content_at = table + struct.unpack_from("<H", body, vtable + 6)[0]
    struct.pack_into("<I", body, content_at, 0x7FFFFF00)
    return bytes(body)


def test_echo_garbage_and_the_kinds_without_answer(host):
    _, vis = host
    assert vis.ask("Echo", text="abc") == b"abc\x00"
    assert vis.ask("Echo", content=False) == b"\x00"
    empty = {
        "seven random bytes": random.Random(7).randbytes(7),
        "offset out of range": out_of_range_request(),
        "kind 0": request(0),
        "reserved 9": request(9),
        "reserved 13": request(13),
        "unknown 22": request(22),
    }
    for what, body in empty.items():
        assert vis.post(body) == b"", what
        assert vis.ask("Echo", text="next") == b"next\x00", f"after {what}"
    # No body is no request: the server answers it as a page it does not have.
    vis.post(b"", status=404)
    assert vis.ask("Echo", text="next") == b"next\x00"


def test_page_state_and_a_failed_trigger(host):
    _, vis = host
    state = vis.page_state()
    assert state.Valid()
    assert state.Language().decode() == "English"
    assert not state.NotificationsIsNone() and state.NotificationsLength() == 0
    # The device runs without a sensor script: no sensor takes the trigger.
    assert vis.ask("TriggerCommand") == b""
    assert ("ERR_TRIGGER_ERROR", True) in notifications(vis.page_state())
    deadline = time.monotonic() + 10
    while ("ERR_TRIGGER_ERROR", True) in notifications(vis.page_state()):
        assert time.monotonic() < deadline, "the notification never expired"
        time.sleep(0.1)


def test_layout_survives_save_and_open(host):
    dev, vis = host
    assert vis.ask("SetLayout", layout=LAYOUT) == b""
    assert layout(vis) == LAYOUT
    assert vis.page_state().HasUnsavedChanges()

    # Folders are dropped from the save name.
    assert result(vis.ask("SaveProject", name="sub/vt.q_p")) == (True, "SAVING_OK")
    assert (dev.media / "card" / "projects" / "vt.q_p").is_file()
    assert not vis.page_state().HasUnsavedChanges()

    assert vis.ask("SetLayout", layout=OTHER_LAYOUT) == b""
    assert vis.page_state().HasUnsavedChanges()
    assert result(vis.ask("OpenProject", name="vt.q_p")) == (True, "OPENING_PROJECT_OK")
    back = layout(vis)
    assert "Module Application.Run Counter" in back and "Module Evaluation.Int" in back, back
    assert "Other" not in back

    before = notifications(vis.page_state())
    assert result(vis.ask("OpenProject", name="")) == (False, "INVALID_PROJECT_NAME")
    assert result(vis.ask("OpenProject", name="missing.q_p")) == (False, "ERR_LOADING_PROJECT")
    assert notifications(vis.page_state()) == before  # an open pushes nothing
    assert result(vis.ask("SaveProject", name="")) == (False, "INVALID_PROJECT_NAME")
    assert ("INVALID_PROJECT_NAME", True) in notifications(vis.page_state())


def test_logo_image_survives_save_and_open(host):
    _, vis = host
    data = random.Random(3).randbytes(3000)
    saved = root("SaveImageResult", vis.ask("SetLogoImage", image=("logo.bin", data)))
    assert saved.Success()
    assert logo(vis, "logo.bin") == ("logo.bin", data)
    assert result(vis.ask("SaveProject", name="img.q_p")) == (True, "SAVING_OK")

    # Changed after the save; the project file still has the first picture.
    assert root("SaveImageResult", vis.ask("SetLogoImage", image=("logo.bin", b"new"))).Success()
    assert logo(vis, "logo.bin") == ("logo.bin", b"new")
    assert result(vis.ask("OpenProject", name="img.q_p")) == (True, "OPENING_PROJECT_OK")
    assert logo(vis, "logo.bin") == ("logo.bin", data)

    both = root("OKNOKImages", vis.ask("GetOKNOKImages", ok_image=("", None),
                                       nok_image=("logo.bin", None)))
    assert both.OkImage() is None
    assert image_of(both.NokImage()) == ("logo.bin", data)
    assert logo(vis, "none.png") == ("none.png", b"")


def test_user_images_are_bounded_in_count_and_bytes():
    with start() as dev:
        wait_listening(dev)
        wait_web(dev)
        vis = WebVis(dev)
        try:
            def store(name, size):
                saved = root("SaveImageResult", vis.ask("SetLogoImage", image=(name, b"x" * size)))
                return saved.Success()

            mib = 1024 * 1024
            assert store("a.png", 7 * mib) and store("b.png", 7 * mib)
            assert not store("c.png", 3 * mib)
            assert "Error: user image (c.png) refused: more than 16777216 bytes" in dev.output()
            assert store("c.png", 2 * mib - 100)
            assert store("a.png", 7 * mib)  # in the place of the one of that name
            for i in range(13):
                assert store(f"small-{i}.png", 1), i
            assert not store("one-more.png", 1)
            assert "Error: user image (one-more.png) refused: more than 16 user images" in dev.output()
            assert logo(vis, "one-more.png") == ("one-more.png", b"")
            assert logo(vis, "small-12.png") == ("small-12.png", b"x")
        finally:
            vis.close()
        assert dev.stop() == 0


def test_user_image_names_stay_in_the_image_folder(host):
    _, vis = host
    for name in ["../meta.xml", "sub/x.png", "..", ""]:
        saved = root("SaveImageResult", vis.ask("SetLogoImage", image=(name, b"evil")))
        assert not saved.Success(), name
    assert logo(vis, "../meta.xml") == ("../meta.xml", b"")
    # Empty entries store nothing and count as stored.
    stored = root("SaveOKNOKResult", vis.ask("SetOKNOKImages", ok_image=("ok.png", b""),
                                             nok_image=("nok.png", b"")))
    assert stored.OkSuccess() and stored.NokSuccess()
    assert logo(vis, "ok.png") == ("ok.png", b"")


def test_project_list_takes_only_project_files(host):
    dev, vis = host
    folder = dev.media / "card" / "projects"
    for name in ["listed.q_p", "UPPER.Q_P", "old.q_p.bak"]:
        (folder / name).write_bytes(b"x")
    (folder / "dir.q_p").mkdir()
    reply = root("ProjectFiles", vis.ask("GetProjectFiles"))
    files = {reply.Files(i).decode() for i in range(reply.FilesLength())}
    assert "listed.q_p" in files and "vt.q_p" in files
    assert not files & {"UPPER.Q_P", "old.q_p.bak", "dir.q_p"}, files


def test_shutdown_ends_a_waiting_request(monkeypatch):
    # The start-up project takes long to build: a save waits behind it.
    monkeypatch.setenv("OMBREL_TREE_BUILD_MS", "8000")
    with start() as dev:
        wait_web(dev)
        vis, watcher = WebVis(dev), WebVis(dev)
        replies = []
        saver = threading.Thread(target=lambda: replies.append(vis.ask("SaveProject", name="s.q_p")))
        saver.start()
        deadline = time.monotonic() + 5
        while not watcher.page_state().SavingProject():
            assert time.monotonic() < deadline and saver.is_alive()
            time.sleep(0.05)
        dev.send_signal(signal.SIGTERM)
        saver.join(timeout=30)
        assert not saver.is_alive()
        assert result(replies[0]) == (False, "ERR_SAVING_PROJECT")
        assert dev.wait(timeout=30) == 0
        assert dev.output().splitlines()[-1] == "Exited."
