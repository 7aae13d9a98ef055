"""The device's web server on port 8080: routing, the digest login, the site
pages and the visualization endpoint, against the real `core` in its sandbox."""
import re
import subprocess
import sys
import threading
import time
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "commands"))
from device_peer import ask, ok  # noqa: E402
from sandbox import Sandbox  # noqa: E402
from tavo_client import DEVICE, attr  # noqa: E402
from web_client import (ROOT_PASSWORD, WEB_PASSWORD, curl, flash_value, flash_xml, ha1,  # noqa: E402
                        password_lines, raw, wait_web)
from vis_client import request, root as fb_root  # noqa: E402

ADMIN = f"admin:{WEB_PASSWORD}"



@pytest.fixture(scope="module")
def dev(root):
    with Sandbox(DEVICE, root=root) as d:
        wait_web(d)
        yield d
        assert d.stop() == 0


# The server's request time-out: a connection silent for this long is closed.
REQUEST_TIMEOUT = 3.0


def test_silent_and_dribbling_connections_free_their_threads_within_the_request_timeout(dev):
    # Five silent connections hold the five request threads, a sixth dribbles a
    # header, one byte a second.
    silent = [dev.connect(8080) for _ in range(5)]
    dribbler = dev.connect(8080)
    stop = threading.Event()

    def dribble():
        for byte in b"GET /index.htm HTTP/1.1\r\nHost: device\r\nX-Slow: " + b"y" * 60:
            if stop.wait(1.0):
                return
            try:
                dribbler.sendall(bytes([byte]))
            except OSError:
                return

    thread = threading.Thread(target=dribble)
    thread.start()
    try:
        time.sleep(0.5)
        start = time.monotonic()
        a = curl(dev, "/index.htm")
        took = time.monotonic() - start
        assert a.status == 200
        assert took < REQUEST_TIMEOUT + 1.0, took
    finally:
        stop.set()
        thread.join()
        for s in silent + [dribbler]:
            s.close()


def test_root_redirects_to_the_visualization(dev):
    a = curl(dev, "/")
    assert a.status == 301
    assert a.headers["location"] == "http://127.0.0.1:8080/visualization/"
    assert a.body == b""


@pytest.mark.parametrize("path,status", [
    ("/projects.htm", 401), ("//projects.htm", 401), ("/./projects.htm", 401),
    ("/x/../projects.htm", 401), ("/device.htm", 401), ("/teach.htm", 401),
    ("/index.htm", 200), ("/visualization/", 200), ("/nothing.htm", 404),
])
def test_pages_without_login(dev, path, status):
    a = curl(dev, path)
    assert a.status == status, (path, a.headers)
    if status == 401:
        assert 'realm="Glimmerbox"' in a.headers["www-authenticate"]


@pytest.mark.parametrize("user,status", [
    (ADMIN, 200), (f"root:{ROOT_PASSWORD}", 200), ("admin:wrong", 401), ("guest:qoreb", 401),
])
def test_protected_page_with_digest_login(dev, user, status):
    a = curl(dev, "//projects.htm", user=user)
    assert a.status == status
    if status == 200:
        assert b"<h1>Projects</h1>" in a.body


def test_password_file_holds_the_digest_of_each_login(dev, root):
    lines = password_lines(root)
    assert lines["admin"] == ["admin", "Glimmerbox", ha1("admin", WEB_PASSWORD)]
    assert lines["root"] == ["root", "Glimmerbox", ha1("root", ROOT_PASSWORD)]
    assert WEB_PASSWORD not in (flash_xml(root).parent / "pw.htpasswd").read_text()


def test_device_name_is_the_one_in_flash_xml(dev, root):
    a = curl(dev, "/device_name.info")
    assert a.status == 200 and a.headers["transfer-encoding"] == "chunked"
    assert a.text == flash_value(root, "DeviceName") != ""


@pytest.mark.parametrize("name,sent", [("a" * 100, "a" * 79), ("", ""), ("cam-7", "cam-7")])
def test_status_value_is_one_chunk_and_an_empty_one_none(dev, name, sent):
    assert ok(ask(dev, "Configuration_Set", NAME="DeviceName", VALUE=name))
    out = raw(dev, b"GET /device_name.info HTTP/1.1\r\nHost: d\r\n\r\n")
    chunk = b"%x\r\n%s\r\n" % (len(sent), sent.encode()) if sent else b""
    assert out == (b"HTTP/1.1 200 OK\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n"
                   b"Content-Type: text/plain\r\n\r\n" + chunk + b"0\r\n\r\n")


@pytest.mark.parametrize("path", ["/sub/description.info", "/info.set.html", "/nope.info"])
def test_unknown_status_and_setting_pages_are_not_found(dev, path):
    # ".set" pages want the login before anything, unknown ones too.
    assert curl(dev, path, user=ADMIN).status == 404


@pytest.mark.parametrize("page,body", [
    ("reboot.set", ""), ("net_reset.set", ""), ("save_config.set", ""),
    ("ip_addr.set", "ipaddr=10.0.0.9"), ("language.set", "Display_Language=Deutsch"),
    ("password.set", "Set_Password=stolen"), ("load_project.set", "Project=a.q_p"),
    ("start_teach_plus.set", "Image_Count=3"),
])
def test_settings_without_login_change_nothing(dev, root, page, body):
    before = flash_xml(root).read_text()
    a = curl(dev, "/" + page, data=body)
    assert a.status == 401 and a.body == b""
    assert flash_xml(root).read_text() == before
    assert not dev.reboot_log.exists()


@pytest.mark.parametrize("page,body,answer", [
    ("std_gateway.set", "gatewayip=1.2.3", "environment write error"),
    # This device has no display: its settings do not exist.
    ("language.set", "Display_Language=Deutsch", "environment write error"),
    ("language.set", "Display_Language=", "client data read error"),
    ("language.set", "Other=Deutsch", "client data read error"),
    ("ip_addr.set", "ipaddr=999.1.1.1", "environment write error"),
    ("load_project.set", "Project=---", "client data read error"),
    ("start_project.set", "Boot_Project=---", "client data read error"),
    ("start_teach_in.set", "Teach_In=0", "client data read error"),
    ("start_teach_in.set", "Teach_In=none", "client data read error"),
    ("start_teach_plus.set", "Image_Count=-4", "client data read error"),
    ("password.set", "Set_Password=", "client data read error"),
    ("password.set", "Set_Password=" + "p" * 100, "client data read error"),
])
def test_refused_settings_answer_their_error_text(dev, root, page, body, answer):
    before = flash_xml(root).read_text()
    a = curl(dev, "/" + page, data=body, user=ADMIN)
    assert (a.status, a.text) == (200, answer)
    assert flash_xml(root).read_text() == before


def longest_password():
    """The longest web password, as the README names it."""
    text = " ".join((Path(__file__).resolve().parents[2] / "README.md").read_text().split())
    found = re.search(r'stores a new "admin" password of 1 to (\d+) characters', text)
    assert found, "the README names no bound of the web password"
    return int(found.group(1))


@pytest.mark.parametrize("encode", [lambda text: text, lambda text: "".join("%%%02X" % ord(c) for c in text)])
def test_the_longest_password_is_stored_and_one_more_character_refused(dev, root, encode):
    longest = "q" * longest_password()
    try:
        a = curl(dev, "/password.set", data="Set_Password=" + encode(longest), user=ADMIN)
        assert (a.status, a.text) == (200, "")
        assert flash_value(root, "web-passwd") == longest
        assert curl(dev, "/projects.htm", user="admin:" + longest).status == 200
        a = curl(dev, "/password.set", data="Set_Password=" + encode(longest + "r"), user="admin:" + longest)
        assert (a.status, a.text) == (200, "client data read error")
        assert flash_value(root, "web-passwd") == longest
    finally:
        for user in ("admin:" + longest, ADMIN):
            curl(dev, "/password.set", data=f"Set_Password={WEB_PASSWORD}", user=user)
    assert flash_value(root, "web-passwd") == WEB_PASSWORD


def test_accepted_setting_is_answered_read_back_and_saved(dev, root):
    a = curl(dev, "/std_gateway.set", data="gatewayip=10.1.2.254", user=ADMIN)
    assert (a.status, a.text) == (200, "10.1.2.254")
    assert curl(dev, "/std_gateway.info").text == "10.1.2.254"
    assert flash_value(root, "gatewayip") == "10.1.2.254"


def test_status_value_of_a_missing_variable(dev):
    assert curl(dev, "/display_language.info").text == "environment read error"


@pytest.mark.parametrize("page,body,answer", [
    ("save_config.set", "", "1"),
    ("load_project.set", "Project=none.q_p", "0"),
])
def test_command_pages_answer_the_command_thread_result(dev, page, body, answer):
    a = curl(dev, "/" + page, data=body, user=ADMIN)
    assert (a.status, a.text) == (200, answer)


def test_status_values_from_the_command_thread(dev):
    assert curl(dev, "/sensor_image.info").text == "Standard"
    assert curl(dev, "/current_project.info").status == 200


@pytest.mark.parametrize("page,label", [("ftp_link_state.info", "STATE_FTP"),
                                        ("network_state.info", "STATE_RTE")])
def test_link_pages_answer_as_the_network_state_command(dev, page, label):
    reply = ask(dev, "Device_NetworkGetState")
    assert curl(dev, "/" + page).text == attr(reply, label) == "offline"


def test_teach_plus_state_page_without_a_recording(dev):
    a = curl(dev, "/teach_plus_state.info")
    assert (a.status, a.text) == (200, "0")


def test_reboot_page_reboots_the_device_in_its_sandbox(tmp_path):
    with Sandbox(DEVICE, root=tmp_path) as dev:
        wait_web(dev)
        a = curl(dev, "/reboot.set", data="", user=ADMIN)
        assert (a.status, a.text) == (200, "1")
        assert dev.wait(20) == 0
        assert dev.reboot_log.read_text().startswith("reboot")


def test_live_image_is_a_jpeg_of_the_camera_or_the_fallback(dev):
    a = curl(dev, "/live_image.jpg")
    assert a.status == 200 and a.headers["content-type"] == "image/jpeg"
    assert a.body[:2] == b"\xff\xd8" and a.body[-2:] == b"\xff\xd9"
    # A whole picture: libjpeg decodes it.
    pnm = subprocess.run(["djpeg", "-pnm"], input=a.body, capture_output=True, check=True).stdout
    assert pnm[:2] in (b"P5", b"P6")


def test_reboot_readiness(dev):
    assert curl(dev, "/reboot.ready").text == "1"


def test_oversized_visualization_body_is_refused_and_the_server_goes_on(dev):
    out = raw(dev, b"POST /visualization.data HTTP/1.1\r\nHost: d\r\n"
                   b"Content-Length: 4294967296\r\n\r\n0123456789")
    assert out.startswith(b"HTTP/1.1 413 ")
    assert curl(dev, "/reboot.ready").text == "1"
    assert "Exit reason" not in dev.output()


@pytest.mark.parametrize("kind,status", [(3, 200), (15, 200), (1, 200), (5, 401), (8, 401),
                                         (10, 401), (14, 401), (16, 401), (17, 401), (19, 401)])
def test_visualization_kinds_that_change_the_device_need_the_login(dev, kind, status):
    a = curl(dev, "/VISUALIZATION.data", data=request("Echo", text="x") if kind == 15 else request(kind))
    assert a.status == status
    if status == 200:
        assert a.headers["content-type"] == "application/octet-stream"
    assert curl(dev, "/visualization.data", data=request(kind), user=ADMIN).status == 200


LAYOUT = "<Layout><w><nodePath>Module Application.Run Counter</nodePath></w></Layout>"


def test_visualization_endpoint_serves_the_browser_client(dev):
    echo = curl(dev, "/VISUALIZATION.data", data=request("Echo", text="abc"))
    assert (echo.status, echo.body) == (200, b"abc\x00")
    assert fb_root("PageState", curl(dev, "/visualization.data", data=request("GetPageState")).body).Valid()
    # A layout is stored only with the login.
    assert curl(dev, "/visualization.data", data=request("SetLayout", layout="<Layout/>")).status == 401
    a = curl(dev, "/visualization.data", data=request("SetLayout", layout=LAYOUT), user=ADMIN)
    assert (a.status, a.body) == (200, b"")
    got = curl(dev, "/visualization.data", data=request("GetLayout")).body
    assert fb_root("LayoutData", got).Layout().decode() == LAYOUT
    assert fb_root("PageState", curl(dev, "/visualization.data", data=request("GetPageState")).body) \
        .HasUnsavedChanges()


def test_garbage_visualization_body_needs_the_login(dev):
    assert curl(dev, "/visualization.data", data=b"\x07garbage").status == 401
    a = curl(dev, "/visualization.data", data=b"\x07garbage", user=ADMIN)
    assert (a.status, a.body) == (200, b"")


@pytest.mark.parametrize("user,status", [(ADMIN, 200), (f"root:{ROOT_PASSWORD}", 200),
                                         ("admin:wrong", 401), (None, 401)])
def test_visualization_authenticate(dev, user, status):
    a = curl(dev, "/visualization.authenticate", user=user)
    assert (a.status, a.body) == (status, b"")


def test_password_changes(tmp_path):
    """Both ways of changing the password: login first, never echoed, saved
    before the file; "no_password" opens the device."""
    with Sandbox(DEVICE, root=tmp_path) as dev:
        wait_web(dev)
        # Without the login nothing is read or stored.
        a = curl(dev, "/visualization.changePassword", data=request("Echo", text="bad"))
        assert a.status == 401
        assert curl(dev, "/password.set", data="Set_Password=bad").status == 401
        assert flash_value(tmp_path, "web-passwd") == WEB_PASSWORD

        a = curl(dev, "/password.set", data="Set_Password=n3w-one", user=ADMIN)
        assert (a.status, a.body) == (200, b"")
        assert flash_value(tmp_path, "web-passwd") == "n3w-one"
        assert password_lines(tmp_path)["admin"][2] == ha1("admin", "n3w-one")
        assert curl(dev, "/projects.htm", user=ADMIN).status == 401
        assert curl(dev, "/projects.htm", user="admin:n3w-one").status == 200

        # A refused change is a failure: the old password stays.
        for body in (request("Echo", text=""), request(3), b"junk-bytes"):
            a = curl(dev, "/visualization.changePassword", data=body, user="admin:n3w-one")
            assert a.status == 400
        a = curl(dev, "/visualization.changePassword", data=request("Echo", text="th1rd"), user="admin:n3w-one")
        assert (a.status, a.body) == (200, b"")
        assert flash_value(tmp_path, "web-passwd") == "th1rd"
        assert "th1rd" not in dev.output() and "n3w-one" not in dev.output()

        a = curl(dev, "/password.set", data="Set_Password=no_password", user="admin:th1rd")
        assert a.status == 200
        assert password_lines(tmp_path) is None
        assert curl(dev, "/projects.htm").status == 200
        assert curl(dev, "/reboot.set", data="").text in ("0", "1")
        assert curl(dev, "/visualization.authenticate", user="admin:th1rd").status == 401
        assert dev.stop() == 0

    # The saved value survives the restart and rebuilds the file.
    with Sandbox(DEVICE, root=tmp_path) as dev:
        wait_web(dev)
        assert curl(dev, "/projects.htm").status == 200
        assert dev.stop() == 0
