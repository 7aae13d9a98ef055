"""The periodic device-state datagram on port 32002."""
import re
import socket
import time

import pytest

from sandbox import Sandbox
from tavo_client import DEVICE, prepare_root, set_env_value, udp

DATAGRAM = re.compile(rb"^DeviceState: 0x[0-9a-f]{8}$")


@pytest.fixture(scope="module")
def root(tmp_path_factory):
    path = tmp_path_factory.mktemp("device")
    prepare_root(path)
    return path


def start(root, interval):
    set_env_value(root, "udp_state_interval", interval)
    pidfile = root / "core.pid"
    if pidfile.exists():
        pidfile.unlink()
    return Sandbox(DEVICE, root=root)


def test_device_state_every_two_seconds(root):
    with start(root, "2") as dev:
        status = udp(dev, 32002, host="0.0.0.0", timeout=8)
        times = []
        for _ in range(3):
            data, sender = status.recvfrom(4096)
            times.append(time.monotonic())
            assert DATAGRAM.match(data), data
            assert sender == ("127.0.0.1", 32003)
        gaps = [b - a for a, b in zip(times, times[1:])]
        assert all(1.5 < gap < 2.5 for gap in gaps), gaps
        assert dev.stop() == 0


def test_no_device_state_with_interval_zero(root):
    with start(root, "0") as dev:
        dev.wait_for(r"Binding status socket to")
        status = udp(dev, 32002, host="0.0.0.0", timeout=7)
        with pytest.raises(socket.timeout):
            status.recvfrom(4096)
        assert dev.stop() == 0
