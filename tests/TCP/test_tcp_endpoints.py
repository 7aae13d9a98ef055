"""The TCP command servers and the UDP endpoint of a running `core`, as a client sees them."""
import re
import socket
import time

import pytest

from sandbox import Sandbox
from tavo_client import DEVICE, UNKNOWN, attr, connect, header_of, try_connect, udp, wait_listening



def test_unknown_command_gets_exactly_one_error_reply(dev):
    peer = connect(dev, 32001)
    peer.send(UNKNOWN)
    reply = peer.reply()
    assert attr(reply, "DIR") == "ReplyError"
    assert attr(reply, "Error") == "Tavo Unknown Command"
    assert peer.reply(timeout=0.5) is None
    peer.close()


def test_unknown_command_over_udp_is_answered_on_32004(dev):
    replies = udp(dev, 32004, host="0.0.0.0")
    client = udp(dev)
    for target in ("127.0.0.1", "255.255.255.255"):
        client.sendto(UNKNOWN, (target, 32003))
        reply, sender = replies.recvfrom(4096)
        assert attr(reply, "DIR") == "ReplyError"
        assert attr(reply, "Error") == "Tavo Unknown Command"
        assert sender[1] == 32003
    replies.settimeout(0.3)
    with pytest.raises(socket.timeout):
        replies.recvfrom(4096)
    replies.close()
    client.close()


ENTITIES = {"&quot;": '"', "&apos;": "'", "&lt;": "<", "&gt;": ">", "&amp;": "&"}


def attributes(reply):
    """[(name, unescaped value)] of a reply's header, in order."""
    out = []
    for name, value in re.findall(r'\s([^\s=]+)="([^"]*)"', header_of(reply).decode("latin-1")):
        out.append((name, re.sub(r"&\w+;", lambda m: ENTITIES[m.group(0)], value)))
    return out


# CMD as sent (escaped on the wire) -> the CMD its reply carries (None: no CMD)
ECHOED_COMMANDS = [
    ('No_Such_Cmd', "No_Such_Cmd"),
    ('x&quot; Error=&quot;injected', 'x" Error="injected'),
    ("a'b>c&amp;d", "a'b>c&d"),
    ("q" * 128, "q" * 128),
    ("q" * 129, None),
    ("tab\there", None),
    ("Ger\u00e4t", None),
]


def test_an_unknown_command_reply_names_the_command_as_asked(dev):
    peers = [connect(dev, 32001), connect(dev, 32005)]
    replies = udp(dev, 32004, host="0.0.0.0")
    client = udp(dev)
    for sent, echoed in ECHOED_COMMANDS:
        request = f'<TAVO DIR="Request" CMD="{sent}"/>'.encode()
        answers = [p.ask(request) for p in peers]
        client.sendto(request, ("127.0.0.1", 32003))
        answers.append(replies.recvfrom(4096)[0])
        want = [("DIR", "ReplyError")] + ([("CMD", echoed)] if echoed else []) + [("Error", "Tavo Unknown Command")]
        for answer in answers:
            assert attributes(answer) == want, (sent, answer)
    for p in peers:
        p.close()
    replies.close()
    client.close()


def test_header_errors_leave_the_connection_usable(dev):
    peer = connect(dev, 32001)
    peer.send(b'<TAVO DIR="Request" CMD="Device_StateGet" PROTOCOL="2"/>')
    reply = peer.reply()
    assert attr(reply, "Error") == "Header Protocol Type Error"
    assert attr(reply, "DIR") == "ReplyError"

    peer.send(b'<TAVO DIR="ReplyOk" CMD="Device_StateGet"/>')
    assert attr(peer.reply(), "Error") == "Header Not a request"

    peer.send(b'<TAVO DIR="Request" CMD="Device_StateGet" DATALEN="10"/>abcd')
    start = time.monotonic()
    reply = peer.reply(timeout=10)
    waited = time.monotonic() - start
    assert attr(reply, "Error") == "Header Timeout"
    assert attr(reply, "DIR") == "ReplyError"
    assert attr(reply, "DATALEN") is None, "an error reply promises no payload"
    assert 5.9 <= waited < 7.5

    peer.send(UNKNOWN)
    assert attr(peer.reply(), "Error") == "Tavo Unknown Command"
    peer.close()


def test_a_header_split_over_two_sends_is_answered(dev):
    peer = connect(dev, 32001)
    peer.send(UNKNOWN[:12])
    time.sleep(0.1)
    peer.send(UNKNOWN[12:])
    assert attr(peer.reply(), "Error") == "Tavo Unknown Command"
    assert peer.reply(timeout=0.5) is None
    peer.close()


def test_two_requests_in_one_send_are_answered_one_after_the_other(dev):
    peer = connect(dev, 32001)
    peer.send(UNKNOWN + b'<TAVO DIR="Request" CMD="Device_StateGet"/>')
    first, second = peer.reply(), peer.reply()
    assert attr(first, "Error") == "Tavo Unknown Command" and attr(first, "CMD") == "No_Such_Cmd"
    assert attr(second, "CMD") == "Device_StateGet"
    assert attr(second, "Error") != "Tavo Device Busy"
    assert peer.reply(timeout=0.5) is None
    peer.close()


def test_datalen_above_the_limit_is_refused(dev):
    peer = connect(dev, 32001)
    peer.send(b'<TAVO DIR="Request" CMD="Project_Set" DATALEN="4294967295"/>')
    reply = peer.reply()
    assert attr(reply, "Error") == "Header General Error"
    assert attr(reply, "DATALEN") is None
    peer.close()


def test_datalen_zero_ends_the_connection_without_a_reply(dev):
    peer = connect(dev, 32001)
    peer.send(b'<TAVO DIR="Request" CMD="Device_StateGet" DATALEN="0"/>')
    assert peer.closed_by_device()
    assert dev.connect(32001).close() is None, "the command port is free again"


def accepted(dev, port, mark):
    """A client the device has accepted, and the index of that log line. A
    client that connects while the accept thread closes its socket after the
    previous client is reset by the kernel, so such a one is replaced."""
    for _ in range(5):
        peer = connect(dev, port)
        pattern = r"\(127\.0\.0\.1:%d\)" % peer.sock.getsockname()[1]
        try:
            return peer, dev.wait_for(pattern, start=mark, timeout=3)
        except AssertionError:
            peer.close()
    raise AssertionError(f"no client accepted on {port}")


def accepting_stopped(dev, port, count):
    """`count` accepted clients, once the queue is full and the accept thread has
    closed its socket (a client in between would only wait in the backlog)."""
    mark = len(dev.lines)
    peers, i = [], mark
    try:
        for _ in range(count):
            peer, i = accepted(dev, port, mark)
            peers.append(peer)
        assert "connections:%d/%d" % (count, count) in dev.lines[i], dev.lines[i]
        dev.wait_for(r"\[E_THREAD_TCP_ACCEPT\]: Thread finished", start=i)
    except BaseException:
        for peer in peers:
            peer.close()
        raise
    return peers


def test_the_command_port_takes_one_client_at_a_time(dev):
    [first] = accepting_stopped(dev, 32001, 1)
    try:
        refused = try_connect(dev, 32001)
        if not isinstance(refused, OSError):
            refused.close()
        assert isinstance(refused, ConnectionRefusedError)
    finally:
        first.close()
    second = connect(dev, 32001, timeout=2)
    second.send(UNKNOWN)
    assert attr(second.reply(), "Error") == "Tavo Unknown Command"
    second.close()


def test_the_read_only_port_takes_five_clients(dev):
    peers = accepting_stopped(dev, 32005, 5)
    try:
        assert isinstance(try_connect(dev, 32005), ConnectionRefusedError)
        for peer in peers:
            peer.send(UNKNOWN)
        for peer in peers:
            assert attr(peer.reply(), "Error") == "Tavo Unknown Command"
    finally:
        for peer in peers:
            peer.close()


def test_secrets_stay_out_of_the_log(dev):
    peer = connect(dev, 32001)
    peer.send(b'<TAVO DIR="Request" CMD="Identification_Set" PWD="hunter2-secret"/>')
    assert peer.reply() is not None
    peer.close()
    assert "hunter2-secret" not in dev.output()
