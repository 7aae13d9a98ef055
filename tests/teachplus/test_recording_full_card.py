"""A teach-plus recording through the real `core` on a card that fills (a
2 MiB tmpfs, seen only by the device): the recording closes as a readable
project with the samples that fit, the card warning shows, and nothing that
was on the card before is touched."""
import io
import struct
import sys
import tarfile
import xml.etree.ElementTree as ET
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from sandbox import Sandbox  # noqa: E402
from tavo_client import DEVICE, attr, connect, wait_listening  # noqa: E402
from test_record_files import ask  # noqa: E402
from test_recording import IDLE, Sensor, record_name, wait_state  # noqa: E402

SD_WARNING = 0x02 | 0x10000
WANTED = 1000  # far more than fit: 160 x 120 grey frames of 20 kB each


def card_file(dev, name):
    got = dev.run_inside("cat", "/media/card/" + name)
    return got.stdout if got.returncode == 0 else None


def device_state(peer):
    return int(attr(ask(peer, "Device_StateGet"), "STATE"))


@pytest.fixture
def dev(tmp_path):
    script = tmp_path / "script"
    script.write_text(IDLE)
    with pytest.MonkeyPatch.context() as mp:
        mp.setenv("OMBREL_SENSOR_SCRIPT", str(script))
        with Sandbox(DEVICE, card_size="2m") as d:
            wait_listening(d)
            d.sensor = Sensor(script)
            yield d
            assert d.stop() == 0


@pytest.mark.parametrize("older", [None, 600_000])
def test_a_recording_that_fills_the_card_closes_whole_with_the_samples_that_fit(dev, older):
    peer = connect(dev, 32001)
    assert attr(ask(peer, "Project_Save", FILE="older.q_p"), "DIR") == "ReplyOk"
    if older:  # less room left: the card fills sooner
        put = dev.run_inside("sh", "-c", "cat > /media/card/input/older.bin", input=b"o" * older)
        assert put.returncode == 0, put.stderr
    before = {name: card_file(dev, name) for name in ("projects/older.q_p", "input/older.bin")}
    assert device_state(peer) & SD_WARNING == 0

    dev.sensor.write("period 5\nthen new-data\nsample 160 120 1\n")
    reply = ask(peer, "TeachPlus_Start", IMAGECOUNT=WANTED)
    assert attr(reply, "DIR") == "ReplyOk", reply
    wait_state(peer, ("off", None), timeout=60)
    dev.sensor.write(IDLE)

    data = card_file(dev, "teach-plus/TeachPlus.q_p")
    with tarfile.open(fileobj=io.BytesIO(data)) as tar:
        names = tar.getnames()
        records = {n: tar.extractfile(n).read() for n in names if n.startswith("Device Input/")}
        items = [(int(i.get("id")), i.get("name"))
                 for i in ET.fromstring(tar.extractfile("filter.xml").read()).iter("item")]
        assert "meta.xml" in names and any(n.startswith("content/") for n in names)
    assert 0 < len(items) < WANTED
    assert items == [(i, record_name(i)) for i in range(len(items))]
    # Every listed record that holds a sample holds it whole.
    kept = [n for _, n in items if records.get(n)]
    assert len(kept) > 0.9 * len(items)
    for name in kept:
        assert struct.unpack_from("<iiHH", records[name], 18) == (160, 120, 1, 8), name
    assert {name: card_file(dev, name) for name in before} == before
    assert device_state(peer) & SD_WARNING == SD_WARNING
    dev.wait_for(r"not stored; the recording .* ends")

    # The device goes on: the older project opens, a smaller recording fits.
    assert attr(ask(peer, "Project_Load", FILE="older.q_p"), "DIR") == "ReplyOk"
    assert attr(ask(peer, "TeachPlus_Start", IMAGECOUNT=3), "DIR") == "ReplyOk"
    dev.sensor.runs(3)
    wait_state(peer, ("off", None))
    with tarfile.open(fileobj=io.BytesIO(card_file(dev, "teach-plus/TeachPlus.q_p"))) as tar:
        assert [n for n in tar.getnames() if n.startswith("Device Input/")] == [record_name(i) for i in range(3)]
    peer.close()
