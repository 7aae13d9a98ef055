"""The teach-plus record-file commands through the real `core`: get, send,
insert and remove of the open project's records and members."""
import re
import sys
import time
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from tavo_client import ask, attr, connect, header_of, request  # noqa: E402

FILTER = (
    '<filterSettings><filter plusFilter="0" starFilter="0" selectFilter="0" resultFilter="0" '
    'linkResult=""/><devices><deviceItems name="cam" type="IMAGE">{items}</deviceItems>'
    '</devices></filterSettings>')
ITEM = ('<item id="{i}" name="cam/{i:010d}.bmp" plus="0" star="0" select="0" result="0" '
        'filtration="0"/>')


@pytest.fixture
def peer(dev):
    p = connect(dev, 32001)
    yield p
    p.close()


def body(reply):
    return reply[len(header_of(reply)):]


def send(peer, name, data):
    return ask(peer, "TeachPlus_SendFile", data, FILE=name, DATALEN=len(data))


def items(peer):
    reply = ask(peer, "TeachPlus_GetFile", FILE="filter.xml")
    assert attr(reply, "DIR") == "ReplyOk", reply
    assert int(attr(reply, "DATALEN")) == len(body(reply))
    return re.findall(rb'<item id="(\d+)" name="([^"]*)"', body(reply))


@pytest.fixture
def three(peer):
    """The open project with three records of one camera."""
    for i in range(3):
        assert attr(send(peer, f"cam/{i:010d}.bmp", bytes([i]) * 10), "DIR") == "ReplyOk"
    xml = FILTER.format(items="".join(ITEM.format(i=i) for i in range(3))).encode()
    assert attr(send(peer, "filter.xml", xml), "DIR") == "ReplyOk"
    assert len(items(peer)) == 3


def test_get_returns_the_member_and_refuses_the_settings(peer, three):
    reply = ask(peer, "TeachPlus_GetFile", FILE="cam/0000000001.bmp")
    assert attr(reply, "FILE") == "cam/0000000001.bmp"
    assert body(reply) == bytes([1]) * 10
    for attributes, error in (({}, "Tavo Wrong Parameter"),
                              ({"FILE": "settings.xml"}, "Tavo Error on File Read"),
                              ({"FILE": "../../etc/passwd"}, "Tavo Error on File Read"),
                              ({"FILE": "cam/none.bmp"}, "Tavo Error on File Read")):
        assert attr(ask(peer, "TeachPlus_GetFile", **attributes), "Error") == error, attributes


def test_send_takes_exactly_datalen_bytes(peer, three):
    # Fewer bytes than DATALEN never reach the command: the endpoint waits for
    # them, so the short request is completed by the next bytes or times out.
    assert attr(send(peer, "x.bin", b"hello"), "DIR") == "ReplyOk"
    assert body(ask(peer, "TeachPlus_GetFile", FILE="x.bin")) == b"hello"
    # A name the container refuses is a failed store, not an OK.
    assert attr(send(peer, "../escape.bin", b"x"), "DIR") == "ReplyError"


def test_insert_and_remove_records(peer, three):
    reply = ask(peer, "TeachPlus_InsertFile", b"NEW", POSITION=0, DATALEN=3)
    assert attr(reply, "DIR") == "ReplyOk", reply
    listed = items(peer)
    assert len(listed) == 4
    assert listed[0][1] == b"cam/0000000003.bmp", listed
    assert attr(ask(peer, "TeachPlus_InsertFile", b"X", POSITION=99, DATALEN=1),
                "Error") == "Tavo Wrong Parameter"
    assert attr(ask(peer, "TeachPlus_RemoveFile", b"0101", DATALEN=4), "DIR") == "ReplyOk"
    deadline = time.monotonic() + 5
    while len(items(peer)) != 2 and time.monotonic() < deadline:
        time.sleep(0.05)
    listed = items(peer)
    assert [name for _, name in listed] == [b"cam/0000000003.bmp", b"cam/0000000001.bmp"], listed
    assert attr(ask(peer, "TeachPlus_GetFile", FILE="cam/0000000002.bmp"), "DIR") == "ReplyError"


def test_the_read_only_port_only_reads(dev, three):
    ro = connect(dev, 32005)
    try:
        assert attr(ro.ask(request("TeachPlus_GetFile", FILE="filter.xml")), "DIR") == "ReplyOk"
        for cmd in ("TeachPlus_SendFile", "TeachPlus_InsertFile", "TeachPlus_RemoveFile"):
            reply = ro.ask(request(cmd, b"1", FILE="a", POSITION=0, DATALEN=1))
            assert attr(reply, "DIR") == "ReplyError", reply
    finally:
        ro.close()
