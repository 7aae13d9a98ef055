"""Forwarded requests flooding in while the evaluation side loads its project
slowly: the command thread answers what finds no room on the evaluation side as
busy, nothing waits on anything for good, and the device stays up."""
import re
import signal
import socket
import sys
import threading
import time
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from sandbox import Sandbox  # noqa: E402
from tavo_client import DEVICE, UNKNOWN, attr, connect, udp, wait_listening  # noqa: E402

TRIGGER = b'<TAVO DIR="Request" CMD="Device_Trigger"/>'
LOAD_MS = 4000
BUSY = "Tavo Device Busy"


@pytest.fixture
def slow_device(tmp_path, monkeypatch):
    script = tmp_path / "sensor"
    script.write_text("period 10\nthen idle\n")
    monkeypatch.setenv("OMBREL_SENSOR_SCRIPT", str(script))
    monkeypatch.setenv("OMBREL_TREE_BUILD_MS", str(LOAD_MS))
    with Sandbox(DEVICE) as dev:
        wait_listening(dev)
        yield dev


def collect_udp(sock, out, stop):
    while not stop.is_set():
        try:
            out.append(sock.recvfrom(4096)[0])
        except socket.timeout:
            pass


def tcp_burst(dev, port, count, out):
    """`count` triggers on one connection, each sent once the previous is answered."""
    peer = connect(dev, port)
    for _ in range(count):
        peer.send(TRIGGER)
        reply = peer.reply(timeout=LOAD_MS / 1000 + 10)
        if reply is None:
            break
        out.append(reply)
    peer.close()


def every_port_answers(dev):
    for port in (32001, 32005):
        peer = connect(dev, port)
        reply = peer.ask(UNKNOWN, timeout=5)
        peer.close()
        assert reply is not None and attr(reply, "Error") == "Tavo Unknown Command", port
    replies = udp(dev, 32004, host="0.0.0.0", timeout=5)
    try:
        udp(dev).sendto(UNKNOWN, ("127.0.0.1", 32003))
        assert attr(replies.recvfrom(4096)[0], "Error") == "Tavo Unknown Command"
    finally:
        replies.close()


def test_a_hundred_triggers_over_udp_and_tcp_during_a_slow_load(slow_device):
    dev = slow_device
    udp_replies, stop = [], threading.Event()
    listener = udp(dev, 32004, host="0.0.0.0", timeout=0.5)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
    collector = threading.Thread(target=collect_udp, args=(listener, udp_replies, stop))
    collector.start()

    # TCP: the command port and the four read-only connections, 20 each, side by side.
    tcp_replies = [[] for _ in range(5)]
    ports = [32001] + [32005] * 4
    clients = [threading.Thread(target=tcp_burst, args=(dev, port, 20, out))
               for port, out in zip(ports, tcp_replies)]
    for c in clients:
        c.start()
    sender = udp(dev)
    for n in range(100):
        sender.sendto(TRIGGER, ("127.0.0.1", 32003))
        if n % 20 == 19:
            time.sleep(0.05)
    for c in clients:
        c.join(timeout=60)
        assert not c.is_alive()

    # The load is over by now: the open requests were answered, every port serves.
    dev.wait_for(re.escape("Run Engine") + "|" + re.escape("[E_THREAD_RUN_ENGINE]"), timeout=10)
    every_port_answers(dev)
    time.sleep(0.5)
    stop.set()
    collector.join()

    trigger_udp = [r for r in udp_replies if attr(r, "CMD") == "Device_Trigger"]
    assert trigger_udp, "no UDP trigger was answered"
    # The sensor takes every trigger the evaluation side gets; the rest are turned away.
    assert all(attr(r, "DIR") == "ReplyOk" or attr(r, "Error") == BUSY for r in trigger_udp), \
        {(attr(r, "DIR"), attr(r, "Error")) for r in trigger_udp}
    # More requests than the evaluation side takes at once: some are turned away.
    assert any(attr(r, "Error") == BUSY for r in trigger_udp), {attr(r, "Error") for r in trigger_udp}
    for replies in tcp_replies:
        assert len(replies) == 20

    began = time.monotonic()
    assert dev.stop(signal.SIGTERM, timeout=10) == 0
    assert time.monotonic() - began < 10
    lines = [line for line in dev.output().splitlines() if line.strip()]
    assert lines[-1] == "Exited.", lines[-5:]


def test_a_second_request_while_the_first_waits_on_the_slow_load_is_busy(slow_device):
    dev = slow_device
    peer = connect(dev, 32001)
    peer.send(TRIGGER)
    assert peer.reply(timeout=0.3) is None  # waits behind the load
    peer.send(TRIGGER)
    busy = peer.reply(timeout=5)
    assert attr(busy, "DIR") == "ReplyError" and attr(busy, "Error") == BUSY, busy
    first = peer.reply(timeout=LOAD_MS / 1000 + 10)
    assert first is not None and attr(first, "Error") != BUSY, first
    peer.close()
    assert dev.stop() == 0
