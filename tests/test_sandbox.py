"""The sandbox that every process-level test relies on keeps the host untouched."""
import os
import subprocess
import time
from pathlib import Path

import pytest

from sandbox import Sandbox

PROBE = r"""
set -e
echo x > /var/opt/probe
ls -d /media/card 2>/dev/null || echo no-card
/sbin/reboot -f
ip -o link | awk -F': ' '{print "link " $2}'
"""


def run_probe(card):
    sb = Sandbox(binary="/bin/sh", args=["-c", PROBE], card=card)
    with sb:
        assert sb.wait(10) == 0
        return sb.output(), (sb.var_opt / "probe").exists(), sb.reboot_log.read_text()


def test_folders_reboot_and_network_stay_inside():
    host_probe = Path("/var/opt/probe")
    assert not host_probe.exists()
    out, written, reboot = run_probe(card=True)
    assert written and not host_probe.exists()
    assert "/media/card" in out
    assert reboot.strip() == "reboot -f"
    links = [l for l in out.splitlines() if l.startswith("link ")]
    assert links == ["link lo"]


def test_without_card():
    out, _, _ = run_probe(card=False)
    assert "no-card" in out


def gone(pid):
    """Whether pid has ended (a zombie counts), waiting a bounded while for it."""
    for _ in range(200):
        try:
            if Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0] == "Z":
                return True
        except FileNotFoundError:
            return True
        time.sleep(0.05)
    return False


class Failed(Exception):
    pass


# A run that ends without the device's stop: a failure, or Ctrl-C.
@pytest.mark.parametrize("leave", [Failed, KeyboardInterrupt])
def test_leaving_the_sandbox_without_stop_ends_the_device(leave):
    sb = Sandbox(binary="/bin/sh", args=["-c", "exec sleep 600"])
    with pytest.raises(leave):
        with sb:
            pid = sb.pid
            raise leave()
    assert gone(pid)
