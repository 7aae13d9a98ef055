"""The production group through the real `core`: relayed to the evaluation side,
which reads only the temperature; everything else ends as an execution error."""
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from tavo_client import attr, connect, request  # noqa: E402

EXECUTION = "Tavo Execution Error"


@pytest.fixture(scope="module")
def peers(dev):
    a, b = connect(dev, 32001), connect(dev, 32005)
    yield a, b
    a.close()
    b.close()


def ask(peer, cmd, **attributes):
    reply = peer.ask(request(cmd, **attributes))
    assert reply is not None, f"no reply to {cmd}"
    return reply


@pytest.mark.parametrize("port", [0, 1])
def test_the_temperature_is_read_on_either_port(peers, port):
    reply = ask(peers[port], "Production_GetTemperature")
    assert attr(reply, "DIR") == "ReplyOk", reply
    assert attr(reply, "TEMPERATURE") == "42"


@pytest.mark.parametrize("cmd,attributes,error", [
    ("Production_FlRead", {}, EXECUTION),
    ("Production_FlRead", {"ADDRESS": "0x10"}, EXECUTION),
    ("Production_FlReset", {}, EXECUTION),
    ("Production_FlGetSerial", {}, EXECUTION),
    ("Production_TeachWhiteBalance", {}, EXECUTION),
    ("Production_SetMac", {}, "Tavo Command not supported for that interface"),
])
def test_the_other_commands_answer_an_error(peers, cmd, attributes, error):
    a, _ = peers
    reply = ask(a, cmd, **attributes)
    assert attr(reply, "DIR") == "ReplyError", reply
    assert attr(reply, "Error") == error, reply
    # The device keeps serving, and no later reply is taken for this one.
    assert attr(ask(a, "Production_GetTemperature"), "TEMPERATURE") == "42"


def test_a_writing_production_command_is_refused_on_the_read_only_port(peers):
    _, b = peers
    reply = ask(b, "Production_FlWrite")
    assert attr(reply, "Error") == "Tavo Error: only read-only commands may be run", reply
