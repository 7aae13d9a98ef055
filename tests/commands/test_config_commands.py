"""Configuration, identification and environment commands of a running `core`."""
import re
import socket
import sys
import time
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))
from device_peer import SERVICE_PASSWORD, ask, ok  # noqa: E402
from sandbox import Sandbox  # noqa: E402
from tavo_client import DEVICE, attr, flash_xml, udp, wait_listening  # noqa: E402


def flash_value(root, key):
    text = flash_xml(root).read_text()
    m = re.search(r"<Name>" + re.escape(key) + r"</Name>.*?<Value>([^<]*)</Value>", text, re.S)
    return m.group(1) if m else None


def test_state_interval_is_set_saved_and_used(dev, root):
    reply = ask(dev, "Configuration_Set", NAME="udp_state_interval", VALUE="2")
    assert ok(reply), reply
    assert flash_value(root, "udp_state_interval") == "2"
    status = udp(dev, 32002, host="0.0.0.0", timeout=8)
    times = []
    for _ in range(3):
        status.recvfrom(4096)
        times.append(time.monotonic())
    gaps = [b - a for a, b in zip(times, times[1:])]
    assert all(1.5 < gap < 2.5 for gap in gaps), gaps


@pytest.mark.parametrize("command,attrs,error", [
    # Identification entries are not configuration: they need the service password.
    ("Configuration_Set", {"NAME": "SerialNumber", "VALUE": "1234"}, "Tavo Execution Error"),
    ("Configuration_Set", {"NAME": "fw-pubkey", "VALUE": "00" * 32}, "Tavo Execution Error"),
    ("Configuration_Set", {"NAME": "nope", "VALUE": "1"}, "Tavo Execution Error"),
    ("Configuration_Set", {"NAME": "udp_state_interval"}, "Tavo Wrong Parameter"),
    ("Configuration_Set", {"NAME": "udp_state_interval", "VALUE": "999"}, "Tavo Execution Error"),
    ("Configuration_Get", {"NAME": "nope"}, "Tavo Wrong Parameter"),
    ("Configuration_Get", {}, "Tavo Wrong Parameter"),
    ("Identification_Set", {"NAME": "SerialNumber", "VALUE": "1"}, "Tavo Wrong Parameter"),
    ("Identification_Set", {"NAME": "SerialNumber", "VALUE": "1", "PWD": "brixtun587"},
     "Tavo Execution Error"),
    ("Identification_Set", {"NAME": "udp_state_interval", "VALUE": "3", "PWD": SERVICE_PASSWORD},
     "Tavo Execution Error"),
    # Only UDP may send the broadcast forms.
    ("Configuration_SetBroadcast", {"NAME": "DeviceName", "VALUE": "x", "ETHADDR": "00:00:00:00:00:00"},
     "Tavo Command not supported for that interface"),
])
def test_refused(dev, root, command, attrs, error):
    before = flash_xml(root).read_bytes()
    reply = ask(dev, command, **attrs)
    assert attr(reply, "DIR") == "ReplyError", reply
    assert attr(reply, "Error") == error, reply
    assert flash_xml(root).read_bytes() == before


def test_secrets_are_masked_in_replies_and_logs(dev):
    reply = ask(dev, "Configuration_Set", NAME="ftp-passwd", VALUE="Top-Secret-41")
    assert ok(reply), reply
    assert "Top-Secret-41" not in reply.decode()
    # Setting the same value again logs "The value is already", masked.
    assert ok(ask(dev, "Configuration_Set", NAME="ftp-passwd", VALUE="Top-Secret-41"))
    dev.wait_for(r"The value is already :: ")
    got = ask(dev, "Configuration_Get", NAME="ftp-passwd")
    assert ok(got) and attr(got, "VALUE") != "Top-Secret-41", got
    env = ask(dev, "Environment_Get")
    assert ok(env), env[:200]
    header_end = env.index(b"/>") + 2
    assert int(attr(env, "DATALEN")) == len(env) - header_end
    body = env[header_end:].decode()
    assert "<Name>ftp-passwd</Name>" in body and "<Name>ethaddr</Name>" in body
    for secret in ("Top-Secret-41", "qoreb", "lumvek"):
        assert secret not in body
    assert "Top-Secret-41" not in dev.output()


def test_identification_set_needs_the_service_password_and_persists(tmp_path):
    with Sandbox(DEVICE, root=tmp_path) as dev:
        wait_listening(dev)
        reply = ask(dev, "Identification_Set", NAME="SerialNumber", VALUE="778899",
                    PWD=SERVICE_PASSWORD)
        assert ok(reply) and attr(reply, "VALUE") == "778899", reply
        assert SERVICE_PASSWORD not in dev.output()
        assert dev.stop() == 0
    (tmp_path / "core.pid").unlink()
    with Sandbox(DEVICE, root=tmp_path) as dev:
        wait_listening(dev)
        got = ask(dev, "Identification_Get", NAME="SerialNumber")
        assert attr(got, "VALUE") == "778899", got
        assert dev.stop() == 0


def test_exports_keep_secrets_in_private_files(dev, root):
    assert ok(ask(dev, "Configuration_Save"))
    assert ok(ask(dev, "Identification_Save"))
    config = root / "var" / "opt" / "ombrel" / "application" / "config"
    conf = config / "Configuration.xml"
    assert "<Name>ftp-passwd</Name>" in conf.read_text()
    assert conf.stat().st_mode & 0o077 == 0
    assert "<Name>SerialNumber</Name>" in (config / "Identification.xml").read_text()
    assert ok(ask(dev, "Configuration_Load"))


def test_resets_restore_the_defaults_and_save_them(dev, root):
    assert ok(ask(dev, "Configuration_Set", NAME="udp_state_interval", VALUE="7"))
    assert ok(ask(dev, "Configuration_Set", NAME="Boot_Project", VALUE="other.q_p"))
    assert ok(ask(dev, "Device_NetReset"))
    assert flash_value(root, "udp_state_interval") == "5"
    assert flash_value(root, "Boot_Project") == "other.q_p"  # not a network entry
    assert ok(ask(dev, "Device_FactoryReset"))
    assert flash_value(root, "Boot_Project") == "Start.q_p"
    # Neither reset asked for a reboot: the device still answers.
    assert ok(ask(dev, "Device_StateGet"))


def test_device_rows(dev):
    info = ask(dev, "Device_FirmwareGetInfo")
    assert ok(info) and attr(info, "PRODUCT_VERSION") == "2.6.0", info
    state = ask(dev, "Device_NetworkGetState")
    assert attr(state, "STATE_TCP/IP") in ("online", "offline", "error"), state
    scan = ask(dev, "Device_ScanOrlaxa")
    assert attr(scan, "TCPPORT") == "32001" and attr(scan, "TCPROPORT") == "32005", scan
    # Notices of the process's own are refused from a client and answered.
    assert attr(ask(dev, "Device_FirmwareInfoToGpp"), "DIR") == "ReplyError"


def test_set_network_needs_the_device_address_and_changes_only_what_is_given(dev, root):
    mac = attr(ask(dev, "Device_ScanOrlaxa"), "ETHADDR")
    reply = ask(dev, "Device_SetNetwork", ETHADDR="02:00:00:00:00:01", TCP_PORT="32011")
    assert attr(reply, "Error") == "Tavo Execution Error", reply
    ip_before = flash_value(root, "ipaddr")
    reply = ask(dev, "Device_SetNetwork", ETHADDR=mac.upper(), TCP_PORT="32011")
    assert ok(reply) and attr(reply, "TCPPORT") == "32011", reply
    assert flash_value(root, "tcp_port") == "32011"
    assert flash_value(root, "ipaddr") == ip_before
    # A value the entry refuses is skipped; the rest of the request applies.
    reply = ask(dev, "Device_SetNetwork", ETHADDR=mac, TCP_PORT="no-port")
    assert ok(reply) and attr(reply, "TCPPORT") == "32011", reply
