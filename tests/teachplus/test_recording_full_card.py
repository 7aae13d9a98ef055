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


def fill_card(dev):
    """Takes every free byte of the card (a file grown until the card refuses more)."""
    got = dev.run_inside("sh", "-c", "dd if=/dev/zero of=/media/card/input/fill bs=4096 2>&1; df -B1 /media/card")
    assert b"No space left on device" in got.stdout, got.stdout
    assert got.stdout.split()[-3] == b"0", got.stdout  # the "Available" column


def recording_on_card(dev):
    """The recording's names, None without a file; fails for a file no reader takes."""
    if dev.run_inside("test", "-e", "/media/card/teach-plus/TeachPlus.q_p").returncode != 0:
        return None
    data = card_file(dev, "teach-plus/TeachPlus.q_p")
    assert data, "an empty recording file"
    with tarfile.open(fileobj=io.BytesIO(data)) as tar:
        names = tar.getnames()
        assert {"meta.xml", "filter.xml"} <= set(names) and any(n.startswith("content/") for n in names), names
        for member in tar.getmembers():
            assert len(tar.extractfile(member).read()) == member.size, member.name
    return names


@pytest.mark.parametrize("earlier", [0, 3])
def test_a_recording_started_on_a_full_card_leaves_a_readable_file_or_none(dev, earlier):
    peer = connect(dev, 32001)
    if earlier:
        dev.sensor.write(IDLE)
        assert attr(ask(peer, "TeachPlus_Start", IMAGECOUNT=earlier), "DIR") == "ReplyOk"
        dev.sensor.runs(earlier)
        wait_state(peer, ("off", None))
        assert len([n for n in recording_on_card(dev) if n.startswith("Device Input/")]) == earlier
    fill_card(dev)
    assert device_state(peer) & SD_WARNING == 0

    dev.sensor.write("period 5\nthen new-data\nsample 160 120 1\n")
    reply = ask(peer, "TeachPlus_Start", IMAGECOUNT=WANTED)
    wait_state(peer, ("off", None), timeout=60)
    dev.sensor.write(IDLE)
    names = recording_on_card(dev)
    if earlier:
        # The older recording's room was the new one's: some samples, readable.
        assert attr(reply, "DIR") == "ReplyOk", reply
        assert names is not None
    else:
        assert attr(reply, "Error") == "Tavo Error on File Write", reply
        assert names is None
        dev.wait_for(r"teach-plus recording .* not started")
    assert device_state(peer) & SD_WARNING == SD_WARNING
    assert attr(ask(peer, "TeachPlus_State"), "STATE") == "off"

    # With room again, the device records as before.
    assert dev.run_inside("rm", "/media/card/input/fill").returncode == 0
    assert attr(ask(peer, "TeachPlus_Start", IMAGECOUNT=3), "DIR") == "ReplyOk"
    dev.sensor.runs(3)
    wait_state(peer, ("off", None))
    assert [n for n in recording_on_card(dev) if n.startswith("Device Input/")] == [record_name(i) for i in range(3)]
    peer.close()
