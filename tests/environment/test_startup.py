"""Start-up configuration of the real `core`: folders, flash.xml, command line, network."""
import signal
import subprocess
import xml.etree.ElementTree as ET

import pytest

from sandbox import Sandbox

FLASH = "ombrel/application/flash.xml"

# The application platform's persistent variables, in table order.
PERSISTENT = [
    "DeviceName", "ArticleNumber", "SerialNumber", "Description", "ProductVersion",
    "IndustrialEthernet", "ethaddr", "dhcp", "ipaddr", "nic", "netmask", "gatewayip",
    "tcp_port", "tcp_ro_port", "udp_state_interval", "IndustrialEthernetUser",
    "ethernet_mode", "baudrate", "Boot_Project", "Last_Loaded_Project",
    "Boot_Project_Policy", "ftp-serverip", "ftp-username", "ftp-passwd", "web-passwd", "fw-pubkey",
]


def flash_values(sb):
    """The variables of flash.xml: names in file order and their values."""
    root = ET.parse(sb.var_opt / FLASH).getroot()
    variables = root.findall("Variable")
    return ([v.findtext("Name") for v in variables],
            {v.findtext("Name"): v.findtext("Value") for v in variables})


def run_until(sb, line):
    sb.wait_for(line)
    sb.wait_for(r"Thread started")
    assert sb.stop(signal.SIGTERM) == 0


def test_fresh_start_writes_defaults_and_second_start_loads_them():
    with Sandbox() as sb:
        run_until(sb, r"Updating Registry Entry For Brevant")
        log = sb.output()
        assert "Warning: Environment was NOT LOADED from: /var/opt/" + FLASH in log
        assert "Info: A default Environment was created in FILE: /var/opt/" + FLASH in log
        assert log.index("NOT LOADED") < log.index("created in FILE")
        text = (sb.var_opt / FLASH).read_text()
        order, values = flash_values(sb)
        assert order == PERSISTENT, text
        assert values["ProductVersion"] == "2.6.0"
        assert values["ipaddr"] == "192.168.100.251"  # loopback alone is no device interface

        with Sandbox(root=sb.root) as second:
            run_until(second, r"Updating Registry Entry For Brevant")
            assert "Info: Environment WAS LOADED from: /var/opt/" + FLASH in second.output()


@pytest.mark.parametrize("args,status,expect", [
    (["-h"], 0, "Usage"),
    (["--no-such-option"], 1, None),
])
def test_help_and_unknown_option(args, status, expect):
    with Sandbox(args) as sb:
        assert sb.wait(10) == status
        if expect:
            assert expect.lower() in sb.output().lower()
        assert not (sb.var_opt / "ombrel").exists()
        assert not any((sb.media / "card").iterdir())


def test_without_card_the_device_warns_and_runs():
    with Sandbox(card=False) as sb:
        sb.wait_for(r"State: SD card warning \(could not create missing dirs\)")
        sb.wait_for(r"Thread started")
        assert "sd card not mounted, some functionalities won't work properly" in sb.output()
        assert sb.proc.poll() is None
        assert sb.stop(signal.SIGTERM) == 0


def test_card_folders_are_made_and_old_tmp_is_gone():
    sb = Sandbox()
    old = sb.media / "card" / "tmp" / "old"
    old.mkdir(parents=True)
    (old / "leftover").write_text("x")
    with sb:
        run_until(sb, r"Updating Registry Entry For Brevant")
        card = sb.media / "card"
        folders = sorted(p.name for p in card.iterdir() if p.is_dir())
        assert folders == ["firmware", "fonts", "input", "output", "projects", "teach-plus", "tmp"]
        assert (sb.var_opt / "ombrel" / "application" / "config").is_dir()
        assert not old.exists()


def test_network_is_discovered_from_eth0():
    """eth0 is one end of a veth pair whose other end sits in a namespace of the test."""
    with Sandbox(wait_for_net=True) as sb:
        peer = subprocess.Popen(["unshare", "--net", "--fork", "sleep", "30"])
        try:
            import time
            time.sleep(0.3)
            ppid = subprocess.run(["pgrep", "-P", str(peer.pid)], capture_output=True,
                                  text=True).stdout.split()[0]
            subprocess.run(["nsenter", "-t", ppid, "-n", "ip", "link", "add", "peer0", "type",
                            "veth", "peer", "name", "eth0", "address", "02:aa:bb:cc:dd:ee",
                            "netns", str(sb.pid)], check=True)
            sb.ip("addr", "add", "192.168.77.10/24", "dev", "eth0")
            sb.ip("link", "set", "eth0", "up")
            sb.ip("route", "add", "default", "via", "192.168.77.1")
            sb.release()
            sb.wait_for(r"Updating Registry Entry For Brevant")
            sb.wait_for(r"Thread started")
            assert sb.stop(signal.SIGTERM) == 0
            _, values = flash_values(sb)
            assert values["ipaddr"] == "192.168.77.10"
            assert values["netmask"] == "255.255.255.0"
            assert values["ethaddr"].lower() == "02:aa:bb:cc:dd:ee"
            assert values["gatewayip"] == "192.168.77.1"
        finally:
            peer.kill()
            peer.wait()
