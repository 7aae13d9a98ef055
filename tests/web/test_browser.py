"""A real browser against the device: headless Chromium opens the site in the
sandbox, logs in, reads the state page and the live image, changes a setting.
The screenshot of the state page is kept in <build>/test-artifacts/."""
import shutil
import sys
import time
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))
from chromium import Chromium  # noqa: E402
from web_client import BASE, DEVICE, WEB_PASSWORD, flash_value, wait_web  # noqa: E402
from sandbox import BUILD, Sandbox  # noqa: E402

pytestmark = pytest.mark.skipif(not shutil.which("chromium"), reason="chromium is not installed")



@pytest.fixture(scope="module")
def site(tmp_path_factory):
    root = tmp_path_factory.mktemp("device")
    with Sandbox(DEVICE, root=root) as dev:
        wait_web(dev)
        browser = Chromium(dev, tmp_path_factory.mktemp("profile"), f"admin:{WEB_PASSWORD}")
        try:
            yield dev, root, browser
        finally:
            browser.close()
            assert dev.stop() == 0


def test_root_lands_on_the_visualization_page(site):
    _, _, browser = site
    browser.open(BASE + "/")
    assert browser.wait_until("location.pathname == '/visualization/' && "
                              "document.querySelector('h1') && document.querySelector('h1').textContent")
    assert browser.evaluate("document.querySelector('h1').textContent") == "Visualization"
    # The page's login button asks the endpoint, which the browser answers with the login.
    browser.evaluate("logIn()")
    assert browser.wait_until("document.getElementById('login').textContent") == "logged in"


def test_state_page_shows_the_device_and_its_live_image(site):
    _, root, browser = site
    browser.open(BASE + "/index.htm")
    name = browser.wait_until("document.getElementById('device_name').textContent")
    assert name == flash_value(root, "DeviceName")
    state = browser.wait_until("(() => { const t = document.getElementById('state').innerText;"
                               " return /127\\.0\\.0\\.1/.test(t) && /Ready for reboot\\s+1/.test(t) && t; })()")
    assert "Network state" in state
    size = browser.wait_until("(() => { const i = document.getElementById('live');"
                              " return i.complete && i.naturalWidth > 0 && [i.naturalWidth, i.naturalHeight]; })()")
    assert size[0] > 0 and size[1] > 0
    artifacts = BUILD / "test-artifacts"
    artifacts.mkdir(exist_ok=True)
    browser.screenshot(artifacts / "web-state-page.png")
    assert (artifacts / "web-state-page.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_settings_page_needs_the_login_and_changes_a_setting(site):
    _, root, browser = site
    browser.open(BASE + "/device.htm")
    assert browser.wait_until("document.querySelector('h1') && document.querySelector('h1').textContent") \
        == "Device settings"
    browser.evaluate("""(() => {
        const form = document.querySelector("form[data-set='/std_gateway.set']");
        form.querySelector('input').value = '10.9.8.7';
        form.requestSubmit(); })()""")
    result = browser.wait_until("document.querySelector(\"form[data-set='/std_gateway.set'] .result\").textContent")
    assert result == "10.9.8.7"
    assert flash_value(root, "gatewayip") == "10.9.8.7"
    assert browser.wait_until("(() => { const t = document.body.innerText;"
                              " return /Gateway\\s+10\\.9\\.8\\.7/.test(t) && t; })()")


def test_without_credentials_the_protected_page_stays_closed(site, tmp_path):
    dev, _, _ = site
    stranger = Chromium(dev, tmp_path / "profile")
    try:
        stranger.open(BASE + "/teach.htm")
        text = stranger.wait_until("document.body && /HTTP ERROR 401/.test(document.body.innerText)"
                                   " && document.body.innerText")
        assert "Start teach-plus" not in text
    finally:
        stranger.close()


def test_an_expired_nonce_is_renewed_without_asking_for_the_login(tmp_path):
    with Sandbox(DEVICE, root=tmp_path / "device", prefix=["env", "OMBREL_WEB_NONCE_SECONDS=2"]) as dev:
        wait_web(dev)
        browser = Chromium(dev, tmp_path / "profile", f"admin:{WEB_PASSWORD}")
        try:
            for page, title in (("/device.htm", "Device settings"), ("/projects.htm", "Projects")):
                browser.open(BASE + page)
                assert browser.wait_until("document.querySelector('h1') && "
                                          "document.querySelector('h1').textContent") == title
                time.sleep(2.5)
            browser.open(BASE + "/device.htm")
            assert browser.wait_until("document.querySelector('h1') && "
                                      "document.querySelector('h1').textContent") == "Device settings"
            assert browser.auth_requests == 1
        finally:
            browser.close()
        assert dev.stop() == 0


PAGES = ["/index.htm", "/device.htm", "/projects.htm", "/teach.htm", "/visualization/"]


@pytest.mark.parametrize("page", PAGES)
def test_pages_show_only_what_the_device_type_has(site, page):
    _, _, browser = site
    browser.open(BASE + page)
    assert browser.wait_until("document.body && document.body.dataset.infoRead")  # every value has come
    text = browser.evaluate("document.body.innerText")
    assert "environment read error" not in text
    icon = browser.evaluate("fetch(document.querySelector('link[rel=icon]').href)"
                            ".then((a) => a.ok && a.headers.get('content-type'))")
    assert icon == "image/svg+xml"


def test_settings_page_hides_the_display_section(site):
    _, _, browser = site
    browser.open(BASE + "/device.htm")
    shown = browser.wait_until("document.body && document.body.dataset.infoRead && [...document.querySelectorAll('h2')]"
                               ".filter((h) => h.offsetParent !== null).map((h) => h.textContent)")
    assert shown == ["Network", "Device"]


def submit(browser, page):
    browser.evaluate(f"document.querySelector(\"form[data-set='{page}']\").requestSubmit()")


def test_reboot_and_network_reset_ask_before_they_act(tmp_path):
    with Sandbox(DEVICE, root=tmp_path / "device") as dev:
        wait_web(dev)
        browser = Chromium(dev, tmp_path / "profile", f"admin:{WEB_PASSWORD}")
        try:
            browser.open(BASE + "/device.htm")
            assert browser.wait_until("document.body && document.body.dataset.infoRead")
            gateway = flash_value(dev.root, "gatewayip")
            browser.evaluate("document.querySelector(\"form[data-set='/std_gateway.set'] input\").value = '10.1.1.1'")
            submit(browser, "/std_gateway.set")  # no question for an ordinary setting
            assert browser.wait_until("document.querySelector(\"form[data-set='/std_gateway.set'] .result\")"
                                      ".textContent") == "10.1.1.1"
            assert browser.dialogs == []

            # Declined: nothing is sent.
            for page in ("/net_reset.set", "/reboot.set"):
                submit(browser, page)
            deadline = time.monotonic() + 10
            while len(browser.dialogs) < 2 and time.monotonic() < deadline:
                time.sleep(0.05)
            assert "Reset the network" in browser.dialogs[0] and "Reboot" in browser.dialogs[1]
            time.sleep(0.5)  # a request the page would have sent has reached the server by now
            assert not dev.reboot_log.exists()
            assert flash_value(dev.root, "gatewayip") == "10.1.1.1" != gateway
            assert browser.evaluate("[...document.querySelectorAll('.result')].map((r) => r.textContent)"
                                    ".filter((t) => t).length") == 1

            # Agreed: the reboot is carried out.
            browser.accept_dialogs = True
            submit(browser, "/reboot.set")
            assert dev.wait(20) == 0
            assert dev.reboot_log.read_text().startswith("reboot")
            assert len(browser.dialogs) == 3
        finally:
            browser.close()
