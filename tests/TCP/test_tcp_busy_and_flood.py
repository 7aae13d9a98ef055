"""Load on the endpoints of a running `core`: the busy rule and a bounded flood."""
import re
import socket
import threading
import time

import pytest

from sandbox import Sandbox
from tavo_client import DEVICE, UNKNOWN, attr, connect, udp, wait_listening

# Requests that stay open while the evaluation side works on them; it builds the
# start-up tree slowly first, so one sent at once waits behind that.
SLOW_REQUESTS = [b'<TAVO DIR="Request" CMD="Project_Load" NAME="001_demo.q_p"/>', b"<TRG/>"]


def test_a_second_request_while_one_is_open_gets_the_busy_reply(monkeypatch):
    monkeypatch.setenv("OMBREL_TREE_BUILD_MS", "3000")
    with Sandbox(DEVICE + ["-l"]) as dev:
        wait_listening(dev)
        for slow in SLOW_REQUESTS:
            peer = connect(dev, 32001)
            peer.send(slow)
            early = peer.reply(timeout=0.3)
            if early is not None:
                peer.close()
                continue  # answered at once here: it cannot show the rule
            peer.send(UNKNOWN)
            busy = peer.reply()
            assert attr(busy, "DIR") == "ReplyError"
            assert attr(busy, "Error") == "Tavo Device Busy"
            peer.close()
            break
        else:
            pytest.skip("no request stays open on this build: nothing is forwarded yet")
        assert dev.stop() == 0


def tcp_client(dev, port, count, results, index):
    peer = connect(dev, port)
    peer.send(UNKNOWN * count)  # all at once: answered one after the other
    replies = []
    for _ in range(count):
        reply = peer.reply(timeout=30)
        if reply is None:
            break
        replies.append(reply)
    extra = peer.reply(timeout=0.3)
    peer.close()
    results[index] = (replies, extra)


def test_a_bounded_flood_gets_one_reply_per_accepted_request_and_the_device_stays_up():
    per_client = 120
    datagrams = 1500
    with Sandbox(DEVICE) as dev:
        wait_listening(dev)
        replies = udp(dev, 32004, host="0.0.0.0", timeout=0.5)
        replies.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
        udp_replies = []
        stop = threading.Event()

        def collect():
            while not stop.is_set():
                try:
                    udp_replies.append(replies.recvfrom(4096)[0])
                except socket.timeout:
                    pass

        collector = threading.Thread(target=collect)
        collector.start()

        ports = [32001] + [32005] * 4
        results = [None] * len(ports)
        clients = [threading.Thread(target=tcp_client, args=(dev, port, per_client, results, i))
                   for i, port in enumerate(ports)]
        for c in clients:
            c.start()
        senders = [udp(dev) for _ in range(3)]
        start = time.monotonic()
        for n in range(datagrams):
            senders[n % 3].sendto(UNKNOWN, ("127.0.0.1", 32003))
            if n % 100 == 99:
                time.sleep(0.1)
        assert time.monotonic() - start < 5
        for c in clients:
            c.join(timeout=60)
            assert not c.is_alive()

        for replies_of_client, extra in results:
            assert len(replies_of_client) == per_client
            assert all(attr(r, "Error") == "Tavo Unknown Command" for r in replies_of_client)
            assert extra is None

        # UDP drops what its socket buffer cannot hold; every request read is answered once.
        deadline = time.monotonic() + 30
        accepted = lambda: len(re.findall(r"\[E_THREAD_UDP\]: RxDataOk", dev.output()))
        while time.monotonic() < deadline:
            before = accepted()
            time.sleep(0.5)
            if accepted() == before == len(udp_replies):
                break
        stop.set()
        collector.join()
        assert 0 < len(udp_replies) == accepted() <= datagrams
        assert all(attr(r, "Error") == "Tavo Unknown Command" for r in udp_replies)

        peer = connect(dev, 32001)
        peer.send(UNKNOWN)
        assert attr(peer.reply(), "Error") == "Tavo Unknown Command"
        peer.close()
        assert dev.stop() == 0
        assert "Exited." in dev.output()
