"""Peers that do not play along, against the real `core`: clients that never read,
announce huge requests, dribble, or half-close; oversized and hostile datagrams;
a UDP port bound by another program. Bounds below only keep a test from hanging."""
import os
import re
import socket
import threading
import time
from pathlib import Path

import pytest

from sandbox import Sandbox
from tavo_client import DEVICE, UNKNOWN, attr, connect, udp, wait_listening

TRIGGER = b'<TAVO DIR="Request" CMD="Device_Trigger"/>'


def rss_kib(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def stalled_client(dev, port, requests):
    """A client with a tiny receive buffer that sends `requests` and never reads."""
    s = dev.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.connect(("127.0.0.1", port))

    def send():
        try:
            s.sendall(requests)
        except OSError:
            pass  # the device gave up on this client
    threading.Thread(target=send, daemon=True).start()
    return s


def test_a_client_that_never_reads_stalls_neither_its_port_nor_the_shutdown():
    # Each request's header-error reply echoes its 200 kB attribute: 50 of them are
    # far more than the socket buffers hold.
    big = b'<TAVO DIR="Request" CMD="No_Such_Cmd" PROTOCOL="2" X="' + b"a" * 200000 + b'"/>'
    with Sandbox(DEVICE) as dev:
        wait_listening(dev)
        stalled = stalled_client(dev, 32005, big * 50)
        other = connect(dev, 32005)
        for _ in range(10):
            reply = other.ask(UNKNOWN, timeout=1.0)
            assert reply is not None, "the port's other clients are served meanwhile"
            assert attr(reply, "Error") == "Tavo Unknown Command"
            time.sleep(0.2)
        dev.wait_for(r"TCP reply to \(127\.0\.0\.1:\d+\) not taken in time, closing the connection",
                     timeout=20)
        stalled.settimeout(5)
        try:
            while stalled.recv(1 << 20):
                pass  # what the device had sent before it gave up
        except ConnectionResetError:
            pass  # ended either way; a time-out would fail here
        stalled.close()

        # A stop while a client stalls its reply ends the process as usual.
        stalled_client(dev, 32005, big * 50)
        assert other.ask(UNKNOWN, timeout=1.0) is not None
        assert dev.stop(timeout=10) == 0
        assert "Exited." in dev.output()


def test_six_clients_announcing_64_mib_on_an_ordinary_command_are_refused_at_once():
    header = b'<TAVO DIR="Request" CMD="Device_StateGet" DATALEN="67108864"/>'
    chunk = b"x" * (1 << 20)
    with Sandbox(DEVICE) as dev:
        wait_listening(dev)
        peers = [connect(dev, port) for port in [32001] + [32005] * 5]

        def upload(peer):
            try:
                peer.send(header)
                for _ in range(64):
                    peer.send(chunk)
            except OSError:
                pass  # refused and closed by the device
        senders = [threading.Thread(target=upload, args=(p,), daemon=True) for p in peers]
        for s in senders:
            s.start()
        for peer in peers:
            reply = peer.reply(timeout=5)
            assert attr(reply, "Error") == "Header General Error"
            assert peer.closed_by_device()
        for s in senders:
            s.join(timeout=10)
        assert rss_kib(dev.pid) < 32 * 1024
        # The log reader may be a line behind the replies.
        line = "above its bound of 1048576; refused"
        deadline = time.monotonic() + 5
        while dev.output().count(line) < 6 and time.monotonic() < deadline:
            time.sleep(0.05)
        assert dev.output().count(line) == 6
        served = connect(dev, 32001)
        assert attr(served.ask(UNKNOWN), "Error") == "Tavo Unknown Command"
        assert dev.stop() == 0


def test_six_dribbling_sockets_lose_their_slots_within_the_overall_bound():
    header = b'<TAVO DIR="Request" CMD="Device_StateGet"/>'  # one byte a second: 43 s
    with Sandbox(DEVICE) as dev:
        wait_listening(dev)
        peers = [connect(dev, port) for port in [32001] + [32005] * 5]
        stop = threading.Event()

        def dribble(peer):
            for byte in header:
                if stop.is_set():
                    return
                try:
                    peer.send(bytes([byte]))
                except OSError:
                    return
                time.sleep(1)
        threads = [threading.Thread(target=dribble, args=(p,), daemon=True) for p in peers]
        for t in threads:
            t.start()
        deadline = time.monotonic() + 30
        line = "not complete within its time, the connection closes"
        while dev.output().count(line) < 6 and time.monotonic() < deadline:
            time.sleep(0.2)
        stop.set()
        assert dev.output().count(line) == 6
        for peer in peers:
            reply = peer.reply(timeout=3)
            assert attr(reply, "Error") == "Header Timeout"
            assert peer.closed_by_device()
        for port in (32001, 32005):
            assert attr(connect(dev, port).ask(UNKNOWN), "Error") == "Tavo Unknown Command"
        assert dev.stop() == 0


def half_closed_ask(dev, port, request, results, index):
    peer = connect(dev, port)
    peer.send(request)
    peer.sock.shutdown(socket.SHUT_WR)
    results[index] = peer.reply(timeout=20)
    peer.closed_by_device()
    peer.close()


def test_half_closed_requests_get_their_replies_while_the_device_is_busy(monkeypatch):
    # The evaluation side builds the start-up tree slowly: a trigger's reply comes late.
    monkeypatch.setenv("OMBREL_TREE_BUILD_MS", "2000")
    with Sandbox(DEVICE) as dev:
        wait_listening(dev)
        late = [None]
        half_closed_ask(dev, 32001, TRIGGER, late, 0)
        assert attr(late[0], "DIR") == "ReplyError"

        # Forty more on the read-only port, five at a time, while a bounded UDP flood
        # keeps the command thread busy.
        flood = udp(dev)
        flooding = threading.Event()

        def keep_busy():
            for n in range(3000):
                if flooding.is_set():
                    return
                flood.sendto(UNKNOWN, ("127.0.0.1", 32003))
                if n % 200 == 199:
                    time.sleep(0.05)
        flooder = threading.Thread(target=keep_busy)
        flooder.start()
        results = [None] * 40
        for first in range(0, 40, 5):
            clients = [threading.Thread(target=half_closed_ask, args=(dev, 32005, UNKNOWN, results, i))
                       for i in range(first, first + 5)]
            for c in clients:
                c.start()
            for c in clients:
                c.join(timeout=30)
        flooding.set()
        flooder.join()
        assert all(attr(r, "Error") == "Tavo Unknown Command" for r in results), results
        assert "TCP message no output socket available" not in dev.output()
        assert dev.stop() == 0


def udp_ask(dev, datagram, timeout=2.0):
    replies = udp(dev, 32004, host="0.0.0.0", timeout=timeout)
    sender = udp(dev)
    sender.sendto(datagram, ("127.0.0.1", 32003))
    try:
        return replies.recvfrom(65536)[0]
    except socket.timeout:
        return None
    finally:
        replies.close()
        sender.close()


def padded(prefix, size, suffix=b'"/>', fill=b"a"):
    return prefix + fill * (size - len(prefix) - len(suffix)) + suffix



def test_a_5000_byte_udp_request_is_answered_at_once(dev):
    request = padded(b'<TAVO DIR="Request" CMD="No_Such_Cmd" X="', 5000)
    reply = udp_ask(dev, request)
    assert attr(reply, "Error") == "Tavo Unknown Command"


@pytest.mark.parametrize("datagram, error", [
    (padded(b'<TAVO DIR="Request" CMD="Device_StateGet" PROTOCOL="2" X="', 4096, fill=b"&"),
     "Header Protocol Type Error"),
    (b"&" * 4096, "Header General Error"),
    (padded(b'<TAVO DIR="ReplyOk" CMD="Device_StateGet" X="', 4096, fill=b"<"), "Header Not a request"),
], ids=["escaped-echo", "garbage", "not-a-request"])
def test_a_udp_header_error_reply_is_no_larger_than_its_request(dev, datagram, error):
    assert len(datagram) == 4096
    reply = udp_ask(dev, datagram)
    assert reply is not None
    assert len(reply) <= len(datagram)
    assert attr(reply, "Error") == error


@pytest.mark.parametrize("port, refused", [(32001, False), (32005, True)], ids=["command", "read-only"])
def test_a_project_upload_gets_the_large_bound_only_where_it_may_run(dev, port, refused):
    payload = b"p" * (20 << 20)
    peer = connect(dev, port)
    request = f'<TAVO DIR="Request" CMD="Project_Set" DATALEN="{len(payload)}"/>'.encode() + payload

    def upload():
        try:
            peer.send(request)
        except OSError:
            pass  # refused and closed by the device
    sender = threading.Thread(target=upload, daemon=True)
    sender.start()
    reply = peer.reply(timeout=20)
    sender.join(timeout=20)
    assert reply is not None
    assert (attr(reply, "Error") == "Header General Error") == refused
    assert attr(reply, "CMD") == "Project_Set"
    peer.close()


@pytest.mark.parametrize("port", [32001, 32005], ids=["command", "read-only"])
def test_a_request_announcing_70_mib_gets_one_error_and_its_connection_closed(dev, port):
    peer = connect(dev, port)
    seen = len(dev.lines)
    header = f'<TAVO DIR="Request" CMD="Project_Set" DATALEN="{70 << 20}"/>'.encode()

    def upload():
        try:
            peer.send(header)
            for _ in range(4):
                peer.send(b"x" * (1 << 20))
        except OSError:
            pass  # refused and closed by the device
    sender = threading.Thread(target=upload, daemon=True)
    sender.start()
    reply = peer.reply(timeout=5)
    assert attr(reply, "Error") == "Header General Error"
    assert peer.closed_by_device(), "one error, then the connection ends"
    sender.join(timeout=10)
    dev.wait_for(r"TCP client disconnected", start=seen)
    lines = dev.lines[seen:]
    # Its payload was never read as requests: no error replies, nor lines quoting it.
    assert len(lines) < 40, len(lines)
    assert not any("xxxxxxxx" in line for line in lines)
    peer.close()


def test_a_bound_udp_port_gives_a_bounded_number_of_log_lines():
    with Sandbox(DEVICE, wait_for_net=True) as dev:
        holder = dev.socket(type=socket.SOCK_DGRAM)
        holder.bind(("0.0.0.0", 32003))
        dev.release()
        dev.wait_for(r"UDP m_u32AnySocket bind failed", timeout=20)
        time.sleep(5)
        out = dev.output()
        attempts = out.count("UDP m_u32AnySocket bind failed")
        assert 1 <= attempts <= 5, attempts  # was one every 12 ms
        assert out.count("State: Peripheral UDP warning") == attempts
        holder.close()
        # Once the port is free the endpoint opens on a later attempt and serves.
        deadline = time.monotonic() + 20
        reply = None
        while reply is None and time.monotonic() < deadline:
            reply = udp_ask(dev, UNKNOWN, timeout=1.0)
        assert attr(reply, "Error") == "Tavo Unknown Command"
        assert dev.stop() == 0
