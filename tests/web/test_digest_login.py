"""The digest login against a listener on the wire: a header seen once is not
taken again nor for another page, an old nonce is retried without the user, a
right password is never refused while another is changed, and logging in keeps
no memory. Against the real `core` in its sandbox."""
import sys
import threading
import time
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))
from digest_client import DigestClient  # noqa: E402
from sandbox import Sandbox  # noqa: E402
from web_client import DEVICE, ROOT_PASSWORD, WEB_PASSWORD, curl, flash_value, wait_web  # noqa: E402


@pytest.fixture(scope="module")
def dev(root):
    with Sandbox(DEVICE, root=root) as d:
        wait_web(d)
        yield d
        assert d.stop() == 0


# (method, page, the first body, the replayed body, what the replay would have set)
REPLAYS = [
    ("POST", "/password.set", f"Set_Password={WEB_PASSWORD}", "Set_Password=stolen",
     ("web-passwd", WEB_PASSWORD)),
    ("POST", "/std_gateway.set", "gatewayip=10.1.2.3", "gatewayip=10.6.6.6", ("gatewayip", "10.1.2.3")),
    ("GET", "/projects.htm", None, None, None),
    ("GET", "/visualization.authenticate", None, None, None),
]


@pytest.mark.parametrize("method,page,body,replayed,kept", REPLAYS)
def test_a_replayed_authorization_is_refused(dev, root, method, page, body, replayed, kept):
    def attack():
        c = DigestClient("admin", WEB_PASSWORD)
        assert c.send(method, page, body)[0] == 401
        header = c.authorization(method, page)
        first = c.send(method, page, body, header)[0]
        again = c.send(method, page, replayed, header)
        # The owner goes on with the next count on the same nonce.
        later = c.send(method, page, body, c.authorization(method, page))[0]
        c.close()
        return first, again, later

    first, (status, fields, data), later = dev.netns(attack)
    assert first == 200
    assert status == 401 and data == b""
    assert later == 200
    if kept:
        assert flash_value(root, kept[0]) == kept[1]


@pytest.mark.parametrize("signed,sent", [
    ("/index.htm", "/password.set"), ("/password.set", "/password.set?x=1"),
    ("/projects.htm", "/device.htm"), ("/device.htm", "//device.htm"),
])
def test_an_authorization_for_another_uri_is_refused(dev, root, signed, sent):
    def attack():
        c = DigestClient("admin", WEB_PASSWORD)
        method = "POST" if "set" in sent else "GET"
        body = "Set_Password=moved" if method == "POST" else None
        c.send(method, sent, body)
        answer = c.send(method, sent, body, c.authorization(method, signed))
        c.close()
        return answer

    status, _, _ = dev.netns(attack)
    assert status in (400, 401)
    assert flash_value(root, "web-passwd") == WEB_PASSWORD


def test_an_expired_nonce_is_answered_stale_and_a_fresh_one_passes(tmp_path):
    with Sandbox(DEVICE, root=tmp_path, prefix=["env", "OMBREL_WEB_NONCE_SECONDS=2"]) as dev:
        wait_web(dev)

        def expire():
            right = DigestClient("admin", WEB_PASSWORD)
            wrong = DigestClient("admin", "wrong")
            right.send("GET", "/projects.htm")
            old = right.nonce
            assert right.send("GET", "/projects.htm", None, right.authorization("GET", "/projects.htm"))[0] == 200
            time.sleep(2.5)
            expired = right.send("GET", "/projects.htm", None, right.authorization("GET", "/projects.htm", old, 2))
            wrong_on_expired = wrong.send("GET", "/projects.htm", None,
                                          wrong.authorization("GET", "/projects.htm", old, 3))
            fresh = right.send("GET", "/projects.htm", None, right.authorization("GET", "/projects.htm"))
            right.close()
            wrong.close()
            return old, expired, wrong_on_expired, fresh

        old, (status, fields, _), (wrong_status, wrong_fields, _), fresh = dev.netns(expire)
        assert status == 401 and fields["stale"] == "true"
        assert fields["realm"] == "Glimmerbox" and fields["qop"] == "auth" and fields["nonce"] != old
        # Only a right password learns that its nonce is old.
        assert wrong_status == 401 and "stale" not in wrong_fields
        assert fresh[0] == 200 and b"<h1>Projects</h1>" in fresh[2]
        # curl's own digest login follows the challenge too.
        assert curl(dev, "/projects.htm", user=f"admin:{WEB_PASSWORD}").status == 200
        assert dev.stop() == 0


LOGIN_SECONDS = 15


def test_right_logins_pass_while_the_admin_password_changes(tmp_path):
    with Sandbox(DEVICE, root=tmp_path) as dev:
        wait_web(dev)
        stop = threading.Event()
        counts = {"logins": 0, "refused": 0, "changes": 0}
        lock = threading.Lock()
        errors = []

        def log_in():
            c = DigestClient("root", ROOT_PASSWORD)
            while not stop.is_set():
                status, _, _ = c.login("GET", "/visualization.authenticate", fresh=True)
                with lock:
                    counts["logins"] += 1
                    counts["refused"] += status != 200
            c.close()

        def change():
            c = DigestClient("root", ROOT_PASSWORD)
            i = 0
            while not stop.is_set():
                i += 1
                status, _, _ = c.login("POST", "/password.set", f"Set_Password=pw-{i % 7}", fresh=True)
                with lock:
                    counts["changes"] += status == 200
            c.close()

        def guarded(fn):
            def run():
                try:
                    dev.netns(fn)
                except BaseException as e:  # noqa: BLE001
                    errors.append(e)
                    stop.set()
            return run

        threads = [threading.Thread(target=guarded(f)) for f in (log_in, log_in, change)]
        for t in threads:
            t.start()
        time.sleep(LOGIN_SECONDS)
        stop.set()
        for t in threads:
            t.join(30)
        assert not errors, errors
        assert counts["logins"] > 100 and counts["changes"] > 10, counts
        assert counts["refused"] == 0, counts
        assert dev.stop() == 0


def resident_kib(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    raise AssertionError("no VmRSS")


WARM_UP, MEASURED, CLIENTS = 4000, 40000, 4


def test_logged_in_requests_keep_no_memory(dev):
    assert Path(f"/proc/{dev.pid}/comm").read_text().strip() == "core"

    def requests(count):
        def one_client():
            c = DigestClient("admin", WEB_PASSWORD)
            bad = 0
            for _ in range(count // CLIENTS):
                status, _, data = c.login("GET", "/projects.htm")
                bad += status != 200 or b"<h1>Projects</h1>" not in data
            c.close()
            return bad

        results = []
        threads = [threading.Thread(target=lambda: results.append(dev.netns(one_client)))
                   for _ in range(CLIENTS)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(300)
        assert results == [0] * CLIENTS

    requests(WARM_UP)
    before = resident_kib(dev.pid)
    start = time.monotonic()
    requests(MEASURED)
    took = time.monotonic() - start
    grown = resident_kib(dev.pid) - before
    print(f"resident memory over {MEASURED} logged-in requests: {grown:+d} KiB in {took:.1f} s")
    assert grown <= 64, grown
