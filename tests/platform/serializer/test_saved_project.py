"""A project saved and loaded again by the real `core`: every node of the
device's tree, of every class, reads back as it was, and the loaded modules
still work (a spreadsheet takes an edit)."""
import io
import sys
import tarfile
import xml.etree.ElementTree as ET
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "TCP"))
from tavo_client import DEVICE, ask, attr, connect, header_of, ok, wait_listening  # noqa: E402
from sandbox import Sandbox  # noqa: E402

APP = "Module Application"
EVAL = APP + ".Module Evaluation"
SHEET = APP + ".Module Spreadsheet"

# Each edit through its own command; together they touch every class of the tree.
EDITS = [
    ("Project_SetNode", dict(PATH=f"{EVAL}.Enum", VALUE="2")),
    ("Project_SetNode", dict(PATH=f"{EVAL}.Int", VALUE="-999")),
    ("Project_SetNode", dict(PATH=f"{EVAL}.Int Result", MIN="-5", MAX="9")),
    ("Project_SetNode", dict(PATH=f"{EVAL}.Int64", VALUE="9007199254740993")),
    ("Project_SetNode", dict(PATH=f"{EVAL}.Double", VALUE="0.30000000000000004")),
    ("Project_SetNode", dict(PATH=f"{EVAL}.Double Result", MIN="-0.125", MAX="1e30")),
    ("Project_SetNode", dict(PATH=f"{EVAL}.String", VALUE="two  words &amp; 100%")),
    ("Project_SetNode", dict(PATH=f"{EVAL}.Bool", VALUE="true")),
    ("Project_SetGeoPoint", dict(PATH=f"{EVAL}.Point", X="1.5", Y="-2", Z="3")),
    ("Project_SetGeoLine", dict(PATH=f"{EVAL}.Line", X1="1", Y1="2", Z1="3", X2="4", Y2="5", Z2="6")),
    ("Project_SetGeoCoord", dict(PATH=f"{EVAL}.Coordinate", X="7", Y="8", Z="9", PHI="0.1",
                                 THETA="0.2", PSI="0.3")),
    ("Project_SetGeoRect", dict(PATH=f"{EVAL}.Rectangle", X="1", Y="1", Z="0", PHI="0.5",
                                THETA="0", PSI="0", WIDTH="10", HEIGHT="20")),
    ("Project_SetGeoCircle", dict(PATH=f"{EVAL}.Circle", X="3", Y="4", Z="0", PHI="0", THETA="0",
                                  PSI="0", DIA="12.25")),
    ("Project_SetGeoArc", dict(PATH=f"{EVAL}.Arc", X="5", Y="6", Z="0", PHI="0", THETA="0", PSI="0",
                               DIA="8", ANGLE_START="0.25", ANGLE_SPAN="1.5")),
    ("Project_SetGeoBox", dict(PATH=f"{EVAL}.Box", X="1", Y="2", Z="3", WIDTH="4", HEIGHT="5",
                               DEPTH="6")),
    ("Project_SetGeoPolygon", dict(PATH=f"{EVAL}.Polygon", POINTS="1|2|3@4.5|0|-1@7|8|9")),
    ("Project_SetLink", dict(PATH=f"{EVAL}.Int", LINK=f"{EVAL}.Int Result")),
    ("Project_SetVisibility", dict(PATH=f"{EVAL}.String", VISIBLE="0")),
    ("Project_SetUseForColorMarking", dict(PATH=f"{EVAL}.Bool", VALUE="1")),
    ("Project_AddRegionGeo", dict(REGIONSET=f"{EVAL}.Region Set", GEOMETRY="IDataGeoCircle",
                                  OPERATION="1;2")),
    ("Project_TeachThreshold", dict(PATH=f"{APP}.Module Threshold", X="3", Y="4")),
    ("Project_TeachPatternMatchPcl", dict(PATH=f"{APP}.Module Pattern Match",
                                          POINTS="1@2@3;4.5@-1@0.25")),
    ("Project_SpreadsheetSetCell", dict(PATH=SHEET, CELLS="1-2@0-1", VALUE="=A1+5")),
    ("Project_SpreadsheetSetCellTextColor", dict(PATH=SHEET, CELLS="1@0", COLOR="255")),
    ("Project_SpreadsheetSetExport", dict(PATH=SHEET, ROW="2", COLUMN="1", VALUE="1")),
    ("Project_SpreadsheetSetCell", dict(PATH=SHEET, CELLS="7@4", VALUE="x", OFFSROW="2", OFFSCOL="-1",
                                        BGCOLOR="4278190335")),
    ("Project_AddModule", dict(TYPE="IDataModSpreadSheet", DESCR="Second Sheet")),
]


def payload(reply):
    return reply[len(header_of(reply)):]


def tree_of(archive):
    """The nodes of an archive's tree (a saved project's or a get's): (path,
    element) in tree order."""
    with tarfile.open(fileobj=io.BytesIO(archive)) as tar:
        name = "content/tree.xml" if "content/tree.xml" in tar.getnames() else "tree.xml"
        text = tar.extractfile(name).read()
    out = []

    def walk(e, above):
        path = f"{above}.{e.get('name')}" if above else e.get("name")
        out.append((path, e))
        for child in e.findall("node"):
            walk(child, path)

    walk(ET.fromstring(text).find("node"), "")
    return out


def readings(peer):
    """Every node as the commands that read it show it."""
    got = {}
    reply = ask(peer, "Project_Get")
    assert ok(reply), reply
    for path, e in tree_of(payload(reply)):
        cls = e.get("class")
        if path.endswith("Processing Time") or path.endswith("Run Counter"):
            got[path] = cls  # runs change them
            continue
        node = ask(peer, "Project_GetNode", PATH=path)
        shown = [cls, attr(node, "DIR"), attr(node, "VALUE")]
        if cls == "IDataGeoPolygon":
            shown.append(attr(ask(peer, "Project_GetGeoPolygon", PATH=path), "POINTS"))
        if cls == "IDataImageChannel":
            shown.append(payload(ask(peer, "Project_GetImage", PATH=path, TYPE="RAW")))
        got[path] = shown
    return got


def saved_tree(dev, name):
    """The saved archive's tree, its changing results left out."""
    data = (dev.media / "card" / "projects" / name).read_bytes()
    nodes = []
    for path, e in tree_of(data):
        attributes = dict(e.attrib)
        # Results change with each run; a save names the project by its file.
        if e.get("io") == "2" and e.get("class").startswith("IDataBasic") or path == f"{APP}.File Name":
            attributes.pop("value", None)
        own = [ET.tostring(c) for c in e if c.tag != "node"]
        nodes.append((path, attributes, own))
    return nodes


@pytest.fixture
def dev(tmp_path):
    with Sandbox(DEVICE, root=tmp_path) as d:
        wait_listening(d)
        yield d
        assert d.stop() == 0


def test_every_node_reads_back_equal_after_save_and_load(dev):
    peer = connect(dev, 32001)
    try:
        for cmd, attributes in EDITS:
            reply = ask(peer, cmd, **attributes)
            assert ok(reply), (cmd, attributes, reply)
        assert ok(ask(peer, "Project_SetBinary", b"\x00\x01\xffABC", PATH=f"{EVAL}.Binary",
                      DATALEN="6"))
        before = readings(peer)
        assert before[f"{EVAL}.Enum"][2] == "2=Auto"
        classes = {shown[0] if isinstance(shown, list) else shown for shown in before.values()}
        assert {"IDataModSpreadSheet", "IDataModThresh", "IDataModPatternMatchPointcloud",
                "IDataGeoPolygon", "IDataRegionSet", "IDataImageChannel", "IDataBasicEnum",
                "IDataBinary"} <= classes, classes

        assert ok(ask(peer, "Project_Save", FILE="all.q_p"))
        assert ok(ask(peer, "Project_Clear"))
        assert ok(ask(peer, "Project_Load", FILE="all.q_p"))
        after = readings(peer)
        assert list(after) == list(before)
        # The load names the project by its file.
        before[f"{APP}.File Name"][2] = "all.q_p"
        for path in before:
            assert after[path] == before[path], path

        # What no command reads (taught models, cells, region operations, limits)
        # comes back too: saved again, the tree is the same.
        assert ok(ask(peer, "Project_Save", FILE="again.q_p"))
        assert saved_tree(dev, "again.q_p") == saved_tree(dev, "all.q_p")
        for sheet in (SHEET, f"{APP}.Second Sheet"):
            reply = ask(peer, "Project_SpreadsheetSetCell", PATH=sheet, CELLS="3@3", VALUE="1")
            assert ok(reply), (sheet, reply)
    finally:
        peer.close()
