"""Every example exchange of docs/protocol.md's command reference, sent to the real
`core` in its sandbox, gets the reply the reference shows; the commands no interface
accepts are refused as it says; its settings table is the device's variable table."""
import re
import socket
import sys
import time
import xml.etree.ElementTree as ET
from pathlib import Path

import pytest

from reference import DOC, reference
from sandbox import Sandbox

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from tavo_client import DEVICE, Peer, header_of, request, udp, wait_listening  # noqa: E402

ATTRIBUTE = re.compile(r'([^\s=]+)="([^"]*)"')
# Its example ends the process; it runs after all others.
LAST = "Device_Reboot"


def parsed(text):
    """(element, [(name, value)...], payload) of one written message."""
    end = text.index("/>") + 2
    head = text[:end]
    element = re.match(r"<(\w+)", head).group(1)
    return element, ATTRIBUTE.findall(head), text[end:]


def matches(expected, got):
    element, attributes, payload = parsed(expected)
    head = header_of(got).decode("utf-8", "replace")
    g_element, g_attributes, _ = parsed(head)
    body = got[len(header_of(got)):]
    if element != g_element or [n for n, _ in attributes] != [n for n, _ in g_attributes]:
        return False
    if any(v != "*" and v != gv for (_, v), (_, gv) in zip(attributes, g_attributes)):
        return False
    return payload == "…" or payload.encode() == body


def command_of(text):
    m = re.search(r'CMD="([^"]*)"', text)
    return m.group(1) if m else None


class Transport:
    def __init__(self, dev):
        self.dev = dev
        self.tcp = {}
        self.datagrams = None

    def peer(self, port):
        if port not in self.tcp:
            deadline = time.monotonic() + 10
            while True:
                try:
                    self.tcp[port] = Peer(self.dev.connect(port))
                    break
                except OSError:
                    assert time.monotonic() < deadline
                    time.sleep(0.05)
        return self.tcp[port]

    def exchange(self, transport, sent, cmd):
        """The reply to `sent` whose CMD is the request's (notices are passed over)."""
        kind, port = transport.split()
        if kind == "UDP":
            if self.datagrams is None:
                # Broadcast replies reach loopback through a route of the test's own.
                self.dev.ip("route", "add", "broadcast", "255.255.255.255", "dev", "lo", "table", "local")
                self.datagrams = udp(self.dev, 32004, host="0.0.0.0")
            self.datagrams.sendto(sent, ("127.0.0.1", int(port)))
            while True:
                data, _ = self.datagrams.recvfrom(70000)
                if command_of(data.decode("utf-8", "replace")) == cmd:
                    return data
        peer = self.peer(int(port))
        peer.send(sent)
        for _ in range(10):
            reply = peer.reply(10.0)
            assert reply is not None, f"no reply to {sent[:80]!r}"
            if cmd is None or command_of(header_of(reply).decode("utf-8", "replace")) in (cmd, None):
                return reply
        raise AssertionError("only notices came")


def examples():
    entries, _ = reference()
    out = []
    for entry in entries.values():
        for transport, lines in entry.examples:
            out.append((entry.name, transport, lines))
    return sorted(out, key=lambda e: e[0] == LAST)  # stable: document order otherwise


@pytest.fixture(scope="module")
def dev():
    with Sandbox(DEVICE) as d:
        wait_listening(d)
        yield d


def test_every_example_gets_the_documented_reply(dev):
    link = Transport(dev)
    wrong = []
    for name, transport, lines in examples():
        pending = None
        for kind, text in lines:
            if kind == ">":
                pending = text
                continue
            got = link.exchange(transport, pending.encode(), command_of(pending))
            if not matches(text, got):
                wrong.append(f"{name}: sent {pending}\n  documented {text}\n  device     {got[:300]!r}")
    assert wrong == [], "\n".join(wrong)
    assert dev.wait(20) == 0 and dev.reboot_log.read_text().startswith("reboot")


def test_commands_no_interface_accepts_are_refused():
    _, nowhere = reference()
    with Sandbox(DEVICE) as d:
        wait_listening(d)
        link = Transport(d)
        wrong = []
        for name in nowhere:
            got = link.exchange("TCP 32001", request(name), name)
            want = f'<TAVO DIR="ReplyError" CMD="{name}" Error="Tavo Command not supported for that interface"/>'
            if got != want.encode():
                wrong.append(f"{name}: {got!r}")
        assert wrong == []
        assert d.stop() == 0


def settings_table():
    doc = DOC.read_text()
    part = doc[doc.index("\n## Settings\n"):]
    end = part.find("\n## ", 1)
    part = part if end < 0 else part[:end]
    rows = {}
    for line in part.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) == 8 and cells[0].startswith("`"):
            rows[cells[0].strip("`")] = cells[1:]
    return rows


def test_settings_table_is_the_devices_variable_table():
    with Sandbox(DEVICE) as d:
        wait_listening(d)
        reply = Transport(d).exchange("TCP 32001", request("Environment_Get"), "Environment_Get")
        assert d.stop() == 0
    root = ET.fromstring(reply[len(header_of(reply)):])
    device = {}
    for v in root:
        text = lambda tag: (v.findtext(tag) or "")
        limits = f"{text('Min')} to {text('Max')}" if v.find("Min") is not None else \
            ", ".join(f'"{a.text}"' for a in v.findall("Alternatives/Value"))
        default = text("Default")
        device[text("Name")] = [
            v.get("Type").replace("E_ENV_TYPE_", "").lower(),
            text("Format").replace("E_ENV_FORMAT_", "").lower(),
            "(secret)" if default == "********" else f'"{default}"',
            limits or "-",
            "yes" if text("RestartRequired") == "1" else "no",
            "yes" if text("Value") == "********" else "no",
        ]
    documented = {name: [cells[0], cells[1], cells[2], cells[3], cells[4], cells[5]]
                  for name, cells in settings_table().items()}
    assert documented == device
