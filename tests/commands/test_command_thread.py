"""The command thread of a running `core`, seen from the two TCP ports."""
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from sandbox import Sandbox  # noqa: E402
from tavo_client import DEVICE, attr, connect, wait_listening  # noqa: E402



def ask(dev, port, command):
    peer = connect(dev, port)
    try:
        peer.send(b'<TAVO DIR="Request" CMD="%s"/>' % command.encode())
        reply = peer.reply()
        assert reply is not None, f"no reply to {command} on {port}"
        return reply
    finally:
        peer.close()


@pytest.mark.parametrize("port,command,direction,error", [
    # Writing commands are refused on the read-only port, not on the command port.
    (32005, "Device_StateClear", "ReplyError", "Tavo Error: only read-only commands may be run"),
    (32001, "Device_StateClear", "ReplyOk", None),
    (32005, "Device_StateGet", "ReplyOk", None),
    # Through the evaluation side and back ([2, 8, 13, 8, 2]).
    (32001, "Device_OpticType", "ReplyOk", None),
    # Only the command thread itself may send the start-up project request.
    (32001, "Project_InitDsp", "ReplyError", "Tavo Command not supported for that interface"),
    (32001, "No_Such_Command", "ReplyError", "Tavo Unknown Command"),
])
def test_replies(dev, port, command, direction, error):
    reply = ask(dev, port, command)
    assert attr(reply, "DIR") == direction, reply
    assert attr(reply, "Error") == error, reply


def test_state_get_reports_the_word(dev):
    reply = ask(dev, 32001, "Device_StateGet")
    assert attr(reply, "STATE") is not None and attr(reply, "STATE").isdigit(), reply


@pytest.mark.parametrize("name,state,direction", [
    ("Device Input", "off", "ReplyOk"),
    ("Device Input", "on", "ReplyOk"),
    ("Device Input", "paused", "ReplyError"),
    ("No Such Device", "on", "ReplyError"),
])
def test_device_acquisition_switches_a_device_of_the_tree(dev, name, state, direction):
    peer = connect(dev, 32001)
    try:
        reply = peer.ask(b'<TAVO DIR="Request" CMD="Device_Acquisition" NAME="%s" STATE="%s"/>'
                         % (name.encode(), state.encode()))
    finally:
        peer.close()
    assert attr(reply, "DIR") == direction, reply
    if direction == "ReplyOk":
        assert (attr(reply, "NAME"), attr(reply, "STATE")) == (name, state)
    else:
        assert attr(reply, "Error") == "Tavo Execution Error", reply
