#!/usr/bin/env python3
"""Writes the seed corpora of the header and framing fuzz targets into OUT/header
and OUT/framing: a request per command of platform/tavo/CommandTable.def, the
header examples of docs/protocol.md, and a few edge forms (binary triggers,
entities, a name with "/", DATALEN with payload, requests back to back, the
attribute bound); the project files' seeds into OUT/project, and into OUT/tree
trees of the shapes that cost most: a chain at the depth bound and one level
over it, and an element of many attributes, in either format."""
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
out = pathlib.Path(sys.argv[1])

commands = re.findall(r'^OMBREL_CMD\(\w+, 0x[0-9A-F]+, "([^"]+)"', (root / "platform/tavo/CommandTable.def").read_text(), re.M)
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
# Project files: the first byte picks the reader of project_files_fuzz.
import io
import struct
import tarfile
tar = io.BytesIO()
with tarfile.open(fileobj=tar, mode="w") as t:
    for member, body in (("meta.xml", b"<meta/>"), ("content/e1", b"\x00\x01"), ("../evil", b"x")):
        info = tarfile.TarInfo(member)
        info.size = len(body)
        t.addfile(info, io.BytesIO(body))
    link = tarfile.TarInfo("lnk")
    link.type = tarfile.SYMTYPE
    link.linkname = "/etc"
    t.addfile(link)
filter_xml = (b'<?xml version="1.0"?><filterSettings><filter plusFilter="1" linkResult="R"/><devices>'
              b'<deviceItems name="cam" type="IMAGE" chunkVersion="1" chunkNumbers="2" chunkController="c" '
              b'cName001="gain" cName002="expo"><item id="0" name="cam/0000000000.bmp" cVal001="1"/>'
              b'</deviceItems></devices></filterSettings>')
meta_xml = (b'<?xml version="1.0"?><meta><version>1</version><title/><author>a</author>'
            b'<custom>x</custom></meta>')
record = struct.pack("<Q", 3) + b"tar" + struct.pack("<Q", 8 * 3 + 4 + 8) + struct.pack("<QQQ", 0, 0, 0) \
    + struct.pack("<Q", 0) + struct.pack("<i", 3) + struct.pack("<Q", 0)
project = [b"\x00" + tar.getvalue(), b"\x01" + filter_xml,
           b"\x01" + filter_xml.replace(b'chunkNumbers="2"', b'chunkNumbers="2000000000"'),
           b"\x02" + meta_xml, b"\x02<meta><unclosed>", b"\x03" + record]
# A 3 x 2 grey record file and a point-cloud one of two points.
bmp = (b"BM" + struct.pack("<IHHI", 54 + 1024 + 8, 0, 0, 54 + 1024)
       + struct.pack("<IiiHHIIiiII", 40, 3, 2, 1, 8, 0, 8, 2835, 2835, 256, 0)
       + b"".join(struct.pack("<I", i * 0x010101) for i in range(256)) + bytes(range(8)))
project += [b"\x04" + bmp, b"\x05" + struct.pack("<8f", 1, 2, 3, 4, 5, 6, 7, 8)]
# OCR font files: two glyphs, and one cut short.
font = b"QBF1" + struct.pack("<I", 2) + struct.pack("<IBB", 0x30, 2, 2) + bytes(4) \
    + struct.pack("<IBB", 0x31, 1, 3) + b"\xff\x00\xff"
project += [b"\x06" + font, b"\x06" + font[:-1]]
(out / "project").mkdir(parents=True, exist_ok=True)
for i, data in enumerate(project):
    (out / "project" / f"seed{i:03d}").write_bytes(data)

max_levels = int(re.search(r"kMaxLevels = (\d+);", (root / "platform/idata/TreeDepth.h").read_text()).group(1))


def chain(levels, tree=b'<tree format="2">'):
    return (tree + b"".join(b'<node class="IDataMod" name="m%d">' % i for i in range(levels))
            + b"</node>" * levels + b"</tree>")


def many(tree=b'<tree format="2">'):
    return tree + b'<node class="IDataBasicInt" name="i"' + b"".join(
        b' a%d="%d"' % (i, i) for i in range(2000)) + b' value="7"/></tree>'


# The same shapes in the first format, which has no format attribute.
first = b"<tree>"
(out / "tree").mkdir(parents=True, exist_ok=True)
for i, data in enumerate([chain(max_levels - 1), chain(max_levels + 1), many(),
                          chain(max_levels - 1, first), chain(max_levels + 1, first), many(first)]):
    (out / "tree" / f"shape{i:03d}").write_bytes(data)

print(f"fuzz-seeds: {len(headers)} headers, {len(requests)} requests")
