"""The production group through the real `core`: relayed to the evaluation side,
which reads only the temperature; everything else ends as an execution error."""
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))
from device_peer import ask  # noqa: E402
from tavo_client import attr  # noqa: E402

EXECUTION = "Tavo Execution Error"


@pytest.mark.parametrize("port", [32001, 32005])
def test_the_temperature_is_read_on_either_port(dev, port):
    reply = ask(dev, "Production_GetTemperature", port=port)
    assert attr(reply, "DIR") == "ReplyOk", reply
    assert attr(reply, "TEMPERATURE") == "42"


@pytest.mark.parametrize("cmd,port,attributes,error", [
    ("Production_FlRead", 32001, {}, EXECUTION),
    ("Production_FlRead", 32001, {"ADDRESS": "0x10"}, EXECUTION),
    ("Production_FlReset", 32001, {}, EXECUTION),
    ("Production_FlGetSerial", 32005, {}, EXECUTION),
    ("Production_TeachWhiteBalance", 32001, {}, EXECUTION),
    ("Production_SetMac", 32001, {}, "Tavo Command not supported for that interface"),
    ("Production_FlWrite", 32005, {}, "Tavo Error: only read-only commands may be run"),
])
def test_the_other_commands_answer_an_error(dev, cmd, port, attributes, error):
    reply = ask(dev, cmd, port=port, **attributes)
    assert attr(reply, "DIR") == "ReplyError", reply
    assert attr(reply, "Error") == error, reply
    # The device keeps serving.
    assert attr(ask(dev, "Production_GetTemperature"), "TEMPERATURE") == "42"
