"""Reads docs/protocol.md's command reference and platform/tavo/CommandTable.def, for
the tests that keep the two, and the device, in step."""
import re
from dataclasses import dataclass, field
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
DOC = REPO / "docs" / "protocol.md"
TABLE = REPO / "platform" / "tavo" / "CommandTable.def"
ROW = re.compile(r'^OMBREL_CMD\((\w+),\s*(0x[0-9A-Fa-f]+),\s*"([^"]+)",\s*([\w |]+),\s*(?:\w+|member\(\w+\)),\s*\w+\)\s*$')
REFERENCE = "## Command reference"
NOWHERE = "### Commands no interface accepts"


def commands(text=None):
    """(CMD text, value, flags) of every row of the command table."""
    out = []
    for line in (TABLE.read_text() if text is None else text).splitlines():
        m = ROW.match(line)
        if m:
            out.append((m.group(3), int(m.group(2), 16), {f.strip() for f in m.group(4).split("|")}))
    return out


def interfaces(flags):
    """The interfaces a row's flags open, as the reference names them."""
    names = []
    if "ON_TCP" in flags:
        names.append("TCP")
        if "READ_ONLY" in flags:
            names.append("read-only TCP")
    if "ON_UDP" in flags:
        names.append("UDP")
    if "ON_UART" in flags:
        names.append("UART")
    return names


@dataclass
class Entry:
    name: str
    interfaces: list  # as written, without "web"
    examples: list = field(default_factory=list)  # [(transport, [(">"|"<", text)])]
    values: list = field(default_factory=list)  # of its "Value 0x...." lines
    group: int = None  # the value of the "### ... group (0x....)" heading it stands under
    prose: str = ""  # its text outside the examples, blanks folded


@dataclass
class Nowhere:
    value: int
    what: str


def reference(text=None):
    """Entries of the reference ("#### `CMD`") and the names of the table of commands
    no interface accepts, with that table's rows."""
    doc = DOC.read_text() if text is None else text
    start = doc.index(REFERENCE)
    body = doc[start:]
    entries = {}
    nowhere = {}
    current = None
    block = None
    group = None
    in_nowhere = False
    for line in body.splitlines():
        if line.startswith("#### `"):
            current = Entry(re.match(r"#### `([^`]+)`", line).group(1), None, group=group)
            entries[current.name] = current
            in_nowhere = False
            block = None
            continue
        if line.startswith("### ") or line.startswith("## ") and line != REFERENCE:
            in_nowhere = line.startswith(NOWHERE)
            m = re.match(r"### .* group \((0x[0-9A-F]{4})\)$", line)
            group = int(m.group(1), 16) if m else None
            current = None
            block = None
            continue
        if in_nowhere:
            m = re.match(r"\| `([^`]+)` \| (0x[0-9A-F]{4}) \| (.*) \|$", line)
            if m:
                nowhere[m.group(1)] = Nowhere(int(m.group(2), 16), m.group(3))
            continue
        if current is None:
            continue
        m = re.match(r"Value (0x[0-9A-Fa-f]+)\.$", line)
        if m:
            current.values.append(int(m.group(1), 16))
        if not line.startswith("    "):
            current.prose = " ".join((current.prose + " " + line).split())
        if line.startswith("Interfaces: "):
            listed = re.sub(r"\s*\([^)]*\)", "", line[len("Interfaces: "):]).rstrip(".")
            items = [i.strip() for i in listed.split(", ")]
            current.interfaces = [i for i in items if not i.startswith("web")]
            if current.interfaces == ["none"]:
                current.interfaces = []
        m = re.match(r"    ([#><]) (.*)$", line)
        if m:
            kind, text_ = m.groups()
            if block is None:
                block = ["TCP 32001", []]
                current.examples.append(block)
            if kind == "#":
                block[0] = text_
            else:
                block[1].append((kind, text_))
        else:
            block = None
    return entries, nowhere
