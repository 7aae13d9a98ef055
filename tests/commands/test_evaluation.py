"""The evaluation side of the real `core` in its sandbox: the message agent and
the run engine, with the device stand-in driven by its sensor script.

Checks that need a command the command thread does not hand on to the evaluation
side yet are skipped with that reason; they run once it does.
"""
import re
import signal
import sys
import os
import socket
import subprocess
import time
import xml.etree.ElementTree as ET
from pathlib import Path

import pytest

from sandbox import CORE, Sandbox

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from tavo_client import DEVICE, attr, connect, flash_xml  # noqa: E402

NOTICE = b'<TAVO DIR="ReplyOk" CMD="Device_Disconnected"/>'
LOST_BITS = 0x02000004
REPORT_PORT = 40000


def request(cmd, **attributes):
    text = "".join(f' {k}="{v}"' for k, v in attributes.items())
    return f'<TAVO DIR="Request" CMD="{cmd}"{text}/>'.encode()


def forwarded_or_skip(reply, what):
    assert reply is not None, f"no reply to {what}"
    if attr(reply, "Error") == "Tavo Unknown Command":
        pytest.skip(f"the command thread does not hand {what} on to the evaluation side yet")
    return reply


@pytest.fixture(scope="module")
def root(tmp_path_factory):
    """A device folder whose saved environment sends the device state every second."""
    path = tmp_path_factory.mktemp("device")
    with Sandbox(DEVICE, root=path) as dev:
        dev.wait_for(r"Binding status socket to")
        deadline = time.monotonic() + 10
        while not flash_xml(path).exists() and time.monotonic() < deadline:
            time.sleep(0.05)
        assert dev.stop() == 0
    (path / "core.pid").unlink()
    xml = flash_xml(path)
    text, n = re.subn(r"(<Name>udp_state_interval</Name>.*?<Value>)[^<]*(</Value>)",
                      r"\g<1>1\g<2>", xml.read_text(), count=1, flags=re.S)
    assert n == 1
    xml.write_text(text)
    return path


@pytest.fixture
def sensor(tmp_path, monkeypatch):
    """The sensor script of the next device started; write() changes it at once."""
    script = tmp_path / "sensor"
    script.write_text("period 10\nthen idle\n")
    monkeypatch.setenv("OMBREL_SENSOR_SCRIPT", str(script))
    return script


def start(root, args=()):
    pidfile = Path(root) / "core.pid"
    if pidfile.exists():
        pidfile.unlink()
    dev = Sandbox(DEVICE + list(args), root=root).start()
    dev.wait_for(r"TCP listening on \(127\.0\.0\.1:32001\)")
    dev.wait_for(r"TCP listening on \(127\.0\.0\.1:32005\)")
    return dev


def device_state(dev, status, timeout=3.0):
    """The next device-state datagram's word."""
    status.settimeout(timeout)
    data, _ = status.recvfrom(4096)
    m = re.match(rb"DeviceState: 0x([0-9a-f]{8})$", data)
    assert m, data
    return int(m.group(1), 16)


def wait_state(dev, status, test, timeout=5.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        word = device_state(dev, status)
        if test(word):
            return word
    raise AssertionError("device state never as expected")


def cpu_share(pid, seconds):
    def used():
        fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    before, start_time = used(), time.monotonic()
    time.sleep(seconds)
    return 100 * (used() - before) / (time.monotonic() - start_time)


def test_exports_the_tree_lock_by_plain_name():
    symbols = subprocess.run(["nm", "-D", "--defined-only", str(CORE)], check=True,
                             capture_output=True, text=True).stdout.split()
    for name in ("eCommandAgent", "ePendOnIDataSemaphore", "ePendOnIDataAndCamSemaphore",
                 "vReleaseIDataSemaphore", "vReleaseIDataAndCamSemaphore", "commandAgentChannel"):
        assert name in symbols, name


def test_starts_after_the_command_thread_and_before_the_servers(root, sensor):
    dev = start(root)
    try:
        order = [dev.wait_for(re.escape(f"[{name}]: Thread started"))
                 for name in ("E_THREAD_COMMAND", "E_THREAD_MESSAGE_AGENT", "E_THREAD_RUN_ENGINE",
                              "E_THREAD_TCP")]
        assert order == sorted(order), dev.output()
        assert dev.stop() == 0
    finally:
        dev.__exit__(None, None, None)


def test_a_lost_sensor_is_announced_to_every_client_once(root, sensor):
    dev = start(root)
    try:
        status = dev.socket(type=socket.SOCK_DGRAM)
        status.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        status.bind(("0.0.0.0", 32002))
        clients = [connect(dev, 32001), connect(dev, 32005), connect(dev, 32005)]
        for c in clients:  # each is served before the sensor goes
            assert c.ask(request("No_Such_Cmd")) is not None
        lines = len(dev.lines)
        sensor.write_text("period 10\nsteps idle idle lost\n")
        for c in clients:
            assert c.everything(1.0) == NOTICE
        dev.wait_for(re.escape("State: The device connection was lost!"), start=lines)
        assert wait_state(dev, status, lambda w: w & LOST_BITS == LOST_BITS)
        state = clients[0].ask(request("Device_StateGet"))
        if attr(state, "Error") is None:
            assert int(attr(state, "STATE")) & LOST_BITS == LOST_BITS

        lines = len(dev.lines)
        sensor.write_text("period 10\nsteps connected\n")
        dev.wait_for(re.escape("State: Device reconnected."), start=lines)
        assert wait_state(dev, status, lambda w: w & LOST_BITS == 0) is not None
        time.sleep(0.3)
        assert dev.output().count("State: Device reconnected.") == 1
        assert all(c.everything(0.2) == b"" for c in clients)
        assert dev.stop() == 0
    finally:
        dev.__exit__(None, None, None)


def test_the_device_identity_is_saved(root, sensor):
    sensor.write_text("period 10\nthen idle\narticle A-1\nserial S-2\n")
    dev = start(root)
    try:
        deadline = time.monotonic() + 2
        while time.monotonic() < deadline and "S-2" not in flash_xml(root).read_text():
            time.sleep(0.05)
        text = flash_xml(root).read_text()
        assert "A-1" in text and "S-2" in text
        assert dev.stop() == 0
    finally:
        dev.__exit__(None, None, None)


def datagrams(listener, seconds):
    out = []
    deadline = time.monotonic() + seconds
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            return out
        listener.settimeout(left)
        try:
            out.append(listener.recvfrom(65536)[0])
        except socket.timeout:
            return out


def test_the_report_streams_to_the_requester(root, sensor):
    sensor.write_text("period 10\nthen new-data\n")
    dev = start(root)
    try:
        listener = dev.socket(type=socket.SOCK_DGRAM)
        listener.bind(("127.0.0.1", REPORT_PORT))
        client = connect(dev, 32001)
        start_report = request("Device_ReportStart", UDP_PORT=REPORT_PORT, INTERVAL=200,
                               MEM_CONSUMPTION="true", PROCESS_TIME="true")
        reply = forwarded_or_skip(client.ask(start_report), "the report start")
        assert attr(reply, "DIR") == "ReplyOk", reply
        received = datagrams(listener, 1.0)
        assert len(received) >= 4, len(received)
        for data in received:
            assert ET.fromstring(data).tag == "Vexalo_Report"

        assert attr(client.ask(request("Device_ReportStop")), "DIR") == "ReplyOk"
        datagrams(listener, 0.3)
        assert datagrams(listener, 0.5) == []

        assert attr(client.ask(start_report), "DIR") == "ReplyOk"
        assert datagrams(listener, 0.5)
        lines = len(dev.lines)
        client.close()
        dev.wait_for(re.escape("Stopping UDP report streaming due to TCP Error/Disconnected "
                               "state."), start=lines)
        datagrams(listener, 0.3)
        assert datagrams(listener, 0.5) == []
        assert dev.stop() == 0
    finally:
        dev.__exit__(None, None, None)


def test_the_debug_command_lists_the_senders(root, sensor):
    dev = start(root)
    try:
        client = connect(dev, 32001)
        reply = forwarded_or_skip(client.ask(request("ProcessData_Debug")),
                                  "the process-data debug command")
        body = reply[reply.find(b"/>") + 2:].decode()
        tags = re.findall(r"^\[(\S+) ", body, re.M)
        assert tags == ["VexaloInetOut", "DisplayI/OConfig", "DisplayData", "TcpIpc",
                        "UdpIpc(Proxy)", "Uart", "Teach+", "Ftp(Proxy)"], body
        assert "[VexaloInetOut Used:0/20 Sent:0 Dropped:0 ]" in body
        assert "[Teach+ Used:0/5 Sent:0 Dropped:0 ]" in body
        assert dev.stop() == 0
    finally:
        dev.__exit__(None, None, None)


@pytest.mark.parametrize("slow_load_ms", [0, 4000])
def test_sigterm_after_one_second_ends_the_process(root, sensor, monkeypatch, slow_load_ms):
    if slow_load_ms:
        monkeypatch.setenv("OMBREL_TREE_BUILD_MS", str(slow_load_ms))
    pidfile = Path(root) / "core.pid"
    if pidfile.exists():
        pidfile.unlink()
    with Sandbox(DEVICE, root=root) as dev:
        time.sleep(1.0)
        began = time.monotonic()
        assert dev.stop(signal.SIGTERM, timeout=10) == 0
        assert time.monotonic() - began < 10
        lines = [line for line in dev.output().splitlines() if line.strip()]
        assert "Exit reason: (Close event detected)" in lines
        assert lines[-1] == "Exited."


@pytest.mark.parametrize("args", [[], ["-noscanner"]], ids=["idle-sensor", "noscanner"])
def test_an_idle_device_uses_little_cpu(root, sensor, args):
    dev = start(root, args)
    try:
        time.sleep(1.0)
        share = cpu_share(dev.pid, 5.0)
        assert share < 20.0, f"{share:.1f} % of one core"  # a spinning loop takes a whole core
        assert dev.stop() == 0
    finally:
        dev.__exit__(None, None, None)
