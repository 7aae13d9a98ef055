"""The header's attribute bound seen from the protocol ports of a running `core`."""
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "TCP"))
from sandbox import Sandbox  # noqa: E402
from tavo_client import DEVICE, UNKNOWN, attr, connect, wait_listening  # noqa: E402

STATE_GET = b'<TAVO DIR="Request" CMD="Device_StateGet"'
LETTERS = b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
DIGITS = LETTERS + b"0123456789"


def short_name(i):
    name = LETTERS[i % 52:i % 52 + 1]
    i //= 52
    while i:
        name += DIGITS[i % 62:i % 62 + 1]
        i //= 62
    return name


def with_attributes(count):
    """A state request with `count` short attributes in all, DIR and CMD included."""
    return STATE_GET + b"".join(b" " + short_name(i) + b'=""' for i in range(count - 2)) + b"/>"



def test_a_header_at_the_bound_is_served(dev):
    peer = connect(dev, 32005)
    reply = peer.ask(with_attributes(256))
    assert attr(reply, "DIR") == "ReplyOk"
    assert attr(reply, "CMD") == "Device_StateGet"
    peer.close()


def test_a_header_past_the_bound_is_refused_at_once_and_stalls_no_one(dev):
    hostile = with_attributes(105000)
    assert len(hostile) < 1 << 20
    attacker = connect(dev, 32005)
    bystander = connect(dev, 32001)
    attacker.send(hostile)
    reply = attacker.reply(timeout=10)
    assert attr(reply, "Error") == "Header General Error"
    assert attr(reply, "DIR") == "ReplyError"
    assert attacker.reply(timeout=0.5) is None, "one reply, not one per read"
    assert attr(bystander.ask(UNKNOWN, timeout=10), "Error") == "Tavo Unknown Command"
    # The connection stays usable.
    assert attr(attacker.ask(with_attributes(3)), "DIR") == "ReplyOk"
    attacker.close()
    bystander.close()
