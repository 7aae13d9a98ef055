#!/usr/bin/env python3
"""Writes the seed corpora of the header and framing fuzz targets into OUT/header
and OUT/framing: a request per command of MessageQueue/CommandTable.def, the
header examples of docs/protocol.md, and a few edge forms (binary triggers,
entities, a name with "/", DATALEN with payload, requests back to back, the
attribute bound)."""
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
out = pathlib.Path(sys.argv[1])

commands = re.findall(r'^OMBREL_CMD\(\w+, 0x[0-9A-F]+, "([^"]+)"', (root / "MessageQueue/CommandTable.def").read_text(), re.M)
docs = re.findall(r'<T(?:AVO|RG|Ok|Err)\b[^`\n]*?/>', (root / "docs/protocol.md").read_text())

headers = [f'<TAVO DIR="Request" CMD="{c}"/>' for c in commands] + docs + [
    "<TRG/>", "<TOk/>", "<TErr/>", "<TAVO/>", "<TAVO />",
    '<TAVO DIR="Request" CMD="Device_NetworkGetState" STATE_TCP/IP="online"/>',
    "<TAVO DIR='Request' CMD=\"Project_Load\" FILE=\"a&amp;b &lt;c&gt; &#65;&#x42;.q_p\"/>",
    '<TAVO DIR="Request" CMD="Project_Load" PROTOCOL="1"/>',
    '<TAVO DIR="Request" A="1" A="2"/>',
    "<TAVO" + "".join(f' A{i}="{i}"' for i in range(257)) + "/>",
]
requests = [h.encode() for h in headers] + [
    b'<TAVO DIR="Request" CMD="Project_Set" DATALEN="5"/>hello',
    b'<TAVO DIR="Request" CMD="Device_StateGet"/>\r\n<TAVO DIR="Request" CMD="Device_StateGet"/>',
    b'<TAVO DIR="Request" CMD="Visu_Save_User_Image" DATALEN="3"/>\x00\x01\x02<TRG/>',
    b'<TAVO DIR="Request" CMD="Project_Set" DATALEN="0"/>',
    b'<TAVO DIR="Request" CMD="Project_Set" DATALEN="-1"/>',
    b'<TAVO DIR="Request" CMD="Project_Set" DATALEN="x"/>',
    b'<TAVO DIR="ReplyOk" CMD="Device_StateGet"/>',
    b'<TAVO DIR="Request" CMD="Project_Set" DATALEN="10"/>short',
]
for name, corpus in (("header", [h.encode() for h in headers] + [r + b"\x01payload" for r in requests[-8:]]),
                     ("framing", requests)):
    folder = out / name
    folder.mkdir(parents=True, exist_ok=True)
    for i, data in enumerate(corpus):
        (folder / f"seed{i:03d}").write_bytes(data)
print(f"fuzz-seeds: {len(headers)} headers, {len(requests)} requests")
