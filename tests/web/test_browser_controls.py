"""Every control of the settings, projects and teach pages, used in headless
Chromium while logged in: each must change the device as its label says, read
back through the command protocol (not only from the page's answer), and a
refused or unanswered request must show as an error."""
import json
import shutil
import sys
import time
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from chromium import Chromium  # noqa: E402
from sandbox import Sandbox  # noqa: E402
from tavo_client import DEVICE, attr, connect, ok, request, wait_listening  # noqa: E402
from web_client import BASE, WEB_PASSWORD, curl, flash_xml, wait_web  # noqa: E402

pytestmark = pytest.mark.skipif(not shutil.which("chromium"), reason="chromium is not installed")

INT = "Module Application.Module Evaluation.Int"
IDLE = "period 5\nthen idle\nsample 160 120 1\n"


class Sensor:
    """The sensor script; each write is a change the device picks up at once."""

    def __init__(self, path):
        self.path, self.writes = path, 0

    def runs(self, n):
        """Exactly n runs, then nothing."""
        self.writes += 1
        self.path.write_text(f"# {self.writes}\nperiod 5\nsteps {' '.join(['new-data'] * n)}\n"
                             "then idle\nsample 160 120 1\n")


@pytest.fixture(scope="module")
def site(tmp_path_factory):
    script = tmp_path_factory.mktemp("sensor") / "script"
    script.write_text(IDLE)
    with pytest.MonkeyPatch.context() as mp:
        mp.setenv("OMBREL_SENSOR_SCRIPT", str(script))
        with Sandbox(DEVICE) as dev:
            wait_listening(dev)
            wait_web(dev)
            dev.sensor = Sensor(script)
            peer = connect(dev, 32001)
            browser = Chromium(dev, tmp_path_factory.mktemp("profile"), f"admin:{WEB_PASSWORD}")
            try:
                yield dev, peer, browser
            finally:
                browser.close()
                peer.close()
                assert dev.stop() == 0


def ask(peer, cmd, **attributes):
    """The reply to one request, past the notices (Project_Changed) that come between."""
    peer.send(request(cmd, **attributes))
    while True:
        reply = peer.reply()
        assert reply is not None, f"no reply to {cmd}"
        if attr(reply, "CMD") == cmd:
            return reply


def setting(peer, name):
    reply = ask(peer, "Configuration_Get", NAME=name)
    assert ok(reply), reply
    return attr(reply, "VALUE")


def teach_state(peer):
    reply = ask(peer, "TeachPlus_State")
    assert ok(reply), reply
    pending = attr(reply, "PENDING")
    return attr(reply, "STATE"), None if pending is None else int(pending)


def wait_teach_state(peer, wanted, timeout=10.0):
    deadline = time.monotonic() + timeout
    now = teach_state(peer)
    while now != wanted and time.monotonic() < deadline:
        time.sleep(0.02)
        now = teach_state(peer)
    assert now == wanted


def open_page(browser, page):
    browser.open(BASE + page)
    browser.wait_until("document.body && document.body.dataset.infoRead")


def form(page):
    return f"document.querySelector(\"form[data-set='{page}']\")"


def use(browser, page, value=None):
    """Puts `value` into the form's field, sends the form and waits for its
    answer; returns the text shown and whether it is shown as an error."""
    fill = "" if value is None else f"f.querySelector('input, select').value = {json.dumps(value)};"
    browser.evaluate(f"(() => {{ const f = {form(page)}; f.querySelector('.result').textContent = '';"
                     f" {fill} f.requestSubmit(); }})()")
    text = browser.wait_until(f"{form(page)}.querySelector('.result').textContent")
    return text, browser.evaluate(f"{form(page)}.querySelector('.result').classList.contains('error')")


def shown(browser, label):
    """The value the page's table shows beside `label`, once it has come."""
    return browser.wait_until(f"(() => {{ const row = [...document.querySelectorAll('tr')]"
                              f".find((r) => r.cells[0].textContent === {json.dumps(label)});"
                              f" return row && row.cells[1].textContent; }})()")


def wait_shown(browser, label, wanted):
    deadline = time.monotonic() + 10
    while shown(browser, label) != wanted and time.monotonic() < deadline:
        time.sleep(0.05)
    assert shown(browser, label) == wanted


# page, value put in, shown when done, setting, value read back, label, value the table shows
NETWORK_CONTROLS = [
    ("/dhcpon.set", None, "DHCP on", "dhcp", "1", "DHCP", "on"),
    ("/dhcpoff.set", None, "DHCP off", "dhcp", "0", "DHCP", "off"),
    ("/dhcpon.set", None, "DHCP on", "dhcp", "1", "DHCP", "on"),
    ("/ip_addr.set", "10.0.0.9", "10.0.0.9", "ipaddr", "10.0.0.9", "IP address", "10.0.0.9"),
    ("/ip_addr.set", "127.0.0.1", "127.0.0.1", "ipaddr", "127.0.0.1", "IP address", "127.0.0.1"),
    ("/subnet_mask.set", "255.255.0.0", "255.255.0.0", "netmask", "255.255.0.0", "Subnet mask",
     "255.255.0.0"),
    ("/std_gateway.set", "10.9.8.1", "10.9.8.1", "gatewayip", "10.9.8.1", "Gateway", "10.9.8.1"),
]


def test_network_controls_change_the_settings_they_name(site):
    _, peer, browser = site
    open_page(browser, "/device.htm")
    for page, value, done, name, stored, label, in_table in NETWORK_CONTROLS:
        assert use(browser, page, value) == (done, False), page
        assert setting(peer, name) == stored, page
        wait_shown(browser, label, in_table)


@pytest.mark.parametrize("page,value,error", [
    ("/ip_addr.set", "999.1.1.1", "Error: environment write error"),
    ("/std_gateway.set", "", "Error: client data read error"),
])
def test_a_refused_setting_shows_as_an_error_and_changes_nothing(site, page, value, error):
    _, peer, browser = site
    open_page(browser, "/device.htm")
    before = [setting(peer, name) for name in ("ipaddr", "gatewayip")]
    assert use(browser, page, value) == (error, True)
    assert [setting(peer, name) for name in ("ipaddr", "gatewayip")] == before


def test_a_request_without_answer_shows_as_an_error(site):
    _, peer, browser = site
    open_page(browser, "/device.htm")
    before = setting(peer, "gatewayip")
    browser.unreachable.add("/std_gateway.set")
    try:
        text, error = use(browser, "/std_gateway.set", "10.4.4.4")
    finally:
        browser.unreachable.clear()
    assert error and text.startswith("Error: no answer from the device"), text
    assert setting(peer, "gatewayip") == before


def test_password_change_says_so_and_the_new_login_holds(site):
    dev, _, browser = site
    open_page(browser, "/device.htm")
    try:
        assert use(browser, "/password.set", "n3w-pass") == ("Password changed", False)
        assert curl(dev, "/projects.htm", user=f"admin:{WEB_PASSWORD}").status == 401
        assert curl(dev, "/projects.htm", user="admin:n3w-pass").status == 200
        browser.credentials = "admin:n3w-pass"
        open_page(browser, "/device.htm")
        assert use(browser, "/password.set", "p" * 100) == ("Error: client data read error", True)
    finally:
        assert curl(dev, "/password.set", data=f"Set_Password={WEB_PASSWORD}",
                    user="admin:n3w-pass").status == 200
        browser.credentials = f"admin:{WEB_PASSWORD}"
    assert curl(dev, "/projects.htm", user=f"admin:{WEB_PASSWORD}").status == 200


def test_save_and_load_configuration(site):
    dev, peer, browser = site
    open_page(browser, "/device.htm")
    assert ok(ask(peer, "Configuration_Set", NAME="udp_state_interval", VALUE="7"))
    assert use(browser, "/save_config.set") == ("Configuration saved", False)
    assert "udp_state_interval" in (flash_xml(dev.root).parent / "config" / "Configuration.xml").read_text()
    assert ok(ask(peer, "Configuration_Set", NAME="udp_state_interval", VALUE="9"))
    assert use(browser, "/load_config.set") == ("Configuration loaded", False)
    assert setting(peer, "udp_state_interval") == "7"


def test_project_controls_load_and_choose_the_start_project(site):
    _, peer, browser = site
    for name, value in (("web-a.q_p", "11"), ("web-b.q_p", "23")):
        assert ok(ask(peer, "Project_SetNode", PATH=INT, VALUE=value))
        assert ok(ask(peer, "Project_Save", FILE=name))
    open_page(browser, "/projects.htm")
    browser.wait_until(f"{form('/load_project.set')}.querySelectorAll('option').length >= 3")

    assert use(browser, "/load_project.set", "web-a.q_p") == ("Project loaded", False)
    assert attr(ask(peer, "Project_GetNode", PATH=INT), "VALUE") == "11"
    assert use(browser, "/start_project.set", "web-b.q_p") == ("web-b.q_p", False)
    assert setting(peer, "Boot_Project") == "web-b.q_p"
    wait_shown(browser, "Start project", "web-b.q_p")

    # A project that went from the card since the list was read: the load fails.
    browser.evaluate(f"{form('/load_project.set')}.querySelector('select').add(new Option('gone.q_p'))")
    assert use(browser, "/load_project.set", "gone.q_p") == ("Error: the device could not do it", True)
    assert attr(ask(peer, "Project_GetNode", PATH=INT), "VALUE") == "11"


def progress(browser):
    return browser.evaluate("document.getElementById('progress').textContent")


def wait_progress(browser, wanted):
    deadline = time.monotonic() + 10
    while progress(browser) != wanted and time.monotonic() < deadline:
        time.sleep(0.05)
    assert progress(browser) == wanted


def test_teach_plus_shows_the_records_taken_until_it_ends(site):
    dev, peer, browser = site
    open_page(browser, "/teach.htm")
    assert use(browser, "/start_teach_plus.set", "4") == ("Recording started", False)
    assert teach_state(peer) == ("recording images", 4)
    wait_progress(browser, "Recording: 0 of 4 records taken")
    dev.sensor.runs(3)
    wait_teach_state(peer, ("recording images", 1))
    wait_progress(browser, "Recording: 3 of 4 records taken")
    dev.sensor.runs(1)
    wait_teach_state(peer, ("off", None))
    wait_progress(browser, "Done: 4 of 4 records taken")


def test_teach_page_opened_during_a_recording_follows_it(site):
    dev, peer, browser = site
    assert ok(ask(peer, "TeachPlus_Start", IMAGECOUNT=3))
    open_page(browser, "/teach.htm")
    wait_progress(browser, "Recording: 3 more to take")
    dev.sensor.runs(1)
    wait_teach_state(peer, ("recording images", 2))
    wait_progress(browser, "Recording: 2 more to take")
    dev.sensor.runs(2)
    wait_teach_state(peer, ("off", None))
    wait_progress(browser, "Done")


def test_teach_in_records_one_less_and_stop_ends_it(site):
    dev, peer, browser = site
    open_page(browser, "/teach.htm")
    assert use(browser, "/start_teach_in.set", "6") == ("Recording started", False)
    assert teach_state(peer) == ("recording images", 5)
    dev.sensor.runs(2)
    wait_teach_state(peer, ("recording images", 3))
    wait_progress(browser, "Recording: 2 of 5 records taken")
    assert use(browser, "/stop_teach_plus.set") == ("Stopped", False)
    assert teach_state(peer) == ("off", None)
    assert progress(browser) == "Stopped: 2 of 5 records taken"


def test_a_refused_recording_shows_as_an_error(site):
    _, peer, browser = site
    open_page(browser, "/teach.htm")
    assert use(browser, "/start_teach_plus.set", "40000") == ("Error: the device could not do it", True)
    assert teach_state(peer) == ("off", None)
    assert progress(browser) == ""


def test_state_page_shows_the_network_link(site):
    _, peer, browser = site
    reply = ask(peer, "Device_NetworkGetState")  # this connection has carried requests
    assert attr(reply, "STATE_TCP/IP") == "online"
    open_page(browser, "/index.htm")
    assert shown(browser, "Network state") == "online"
    assert shown(browser, "FTP link") == attr(reply, "STATE_FTP")
    assert shown(browser, "Industrial Ethernet link") == attr(reply, "STATE_RTE")
    assert shown(browser, "Industrial Ethernet") == setting(peer, "IndustrialEthernetUser")


def test_network_reset_restores_the_defaults_and_ends_the_program(tmp_path):
    root = tmp_path / "device"
    with Sandbox(DEVICE, root=root) as dev:
        wait_listening(dev)
        wait_web(dev)
        peer = connect(dev, 32001)
        assert ok(ask(peer, "Configuration_Set", NAME="gatewayip", VALUE="10.1.1.1"))
        assert ok(ask(peer, "Configuration_Set", NAME="udp_state_interval", VALUE="9"))
        peer.close()
        browser = Chromium(dev, tmp_path / "profile", f"admin:{WEB_PASSWORD}")
        try:
            browser.accept_dialogs = True
            open_page(browser, "/device.htm")
            browser.evaluate(f"{form('/net_reset.set')}.requestSubmit()")
            assert dev.wait(20) == 0
        finally:
            browser.close()
        # The program ends for its supervisor to start it again; the machine stays up.
        assert "Info: Did a network reset" in dev.output()
        assert not dev.reboot_log.exists()
    with Sandbox(DEVICE, root=root) as dev:
        wait_listening(dev)
        peer = connect(dev, 32001)
        assert [setting(peer, n) for n in ("gatewayip", "udp_state_interval")] == ["0.0.0.0", "5"]
        peer.close()
        assert dev.stop() == 0
