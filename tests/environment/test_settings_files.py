"""flash.xml on a hostile or broken file system, seen through the real `core`."""
import os
import re
import stat
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from sandbox import Sandbox  # noqa: E402
from tavo_client import DEVICE, attr, connect, prepare_root, wait_listening  # noqa: E402

FOLDER = "ombrel/application"
FLASH = FOLDER + "/flash.xml"


def device_name(path):
    root = ET.parse(path).getroot()
    return {v.findtext("Name"): v.findtext("Value") for v in root.findall("Variable")}["DeviceName"]


def run_to_ports(sb):
    wait_listening(sb)
    assert sb.stop() == 0


@pytest.fixture(scope="module")
def foreign_flash(tmp_path_factory):
    """A real flash.xml written by the device, with a value no default has."""
    root = tmp_path_factory.mktemp("written")
    prepare_root(root, DeviceName="foreign")
    return (root / "var" / "opt" / FLASH).read_bytes()


def test_a_planted_temporary_link_is_not_written_through(foreign_flash):
    sb = Sandbox(DEVICE)
    folder = sb.var_opt / FOLDER
    folder.mkdir(parents=True)
    outside = sb.var_opt / "outside.txt"
    outside.write_bytes(b"not yours\n")
    # The device sees the link's target at /var/opt/outside.txt.
    os.symlink("/var/opt/outside.txt", folder / "flash.xml.new")
    with sb:
        run_to_ports(sb)
        assert outside.read_bytes() == b"not yours\n"
        flash = folder / "flash.xml"
        mode = os.lstat(flash).st_mode
        assert stat.S_ISREG(mode)
        assert mode & 0o077 == 0, oct(mode)
        assert not os.path.lexists(folder / "flash.xml.new")


def make_link(at, outside):
    os.symlink("/var/opt/" + outside.name, at)


def make_fifo(at, outside):
    os.mkfifo(at, 0o600)


def make_folder(at, outside):
    at.mkdir()
    (at / "inside").write_text("x")


@pytest.mark.parametrize("make,kind", [
    (make_link, stat.S_ISLNK),
    (make_fifo, stat.S_ISFIFO),
    (make_folder, stat.S_ISDIR),
], ids=["link", "fifo", "folder"])
def test_an_odd_entry_at_flash_xml_is_kept_aside_unread(foreign_flash, make, kind):
    sb = Sandbox(DEVICE)
    folder = sb.var_opt / FOLDER
    folder.mkdir(parents=True)
    outside = sb.var_opt / "outside.xml"
    outside.write_bytes(foreign_flash)
    before = outside.stat()
    make(folder / "flash.xml", outside)
    with sb:
        run_to_ports(sb)
        check_kept_aside(sb, folder, outside, before, foreign_flash, kind)


def check_kept_aside(sb, folder, outside, before, foreign_flash, kind):
    log = sb.output()
    assert "is no regular file, it was not read" in log
    m = re.search(r"Warning: The environment file that did not load was kept as: "
                  r"/var/opt/ombrel/application/(flash\.xml\.not-loaded-[0-9-]+)", log)
    assert m, log
    kept = folder / m.group(1)
    assert kind(os.lstat(kept).st_mode)
    # Nothing was taken from the file behind the link, and nothing written to it.
    assert outside.read_bytes() == foreign_flash
    assert outside.stat().st_mtime_ns == before.st_mtime_ns
    flash = folder / "flash.xml"
    assert stat.S_ISREG(os.lstat(flash).st_mode)
    assert device_name(flash) != "foreign"
    assert "Info: A default Environment was created in FILE: /var/opt/" + FLASH in log


def make_read_only(sb, folder):
    """Inside the device's mount namespace only: a read-only bind of its folder,
    which also its mapped root cannot write."""
    subprocess.run(["nsenter", "-t", str(sb.pid), "-U", "-m", "--preserve-credentials", "sh",
                    "-c", f"mount --bind {folder} {folder} && mount -o remount,bind,ro {folder}"],
                   check=True)


def state_word(sb):
    peer = connect(sb, 32001)
    try:
        peer.send(b'<TAVO DIR="Request" CMD="Device_StateGet"/>')
        reply = peer.reply()
    finally:
        peer.close()
    assert reply is not None
    return int(attr(reply, "STATE"))


# The device folder is made read-only before `core` starts (a read-only bind
# inside its mount namespace: its mapped root cannot write there either). The
# start-up save fails; the evaluation side clears the state word when it starts,
# so the warning is read after a second save: the run engine's, once the
# sensor stand-in reports its article and serial numbers.
def test_a_save_into_a_read_only_folder_is_a_failure_and_a_warning(tmp_path, monkeypatch):
    sensor = tmp_path / "sensor"
    sensor.write_text("period 10\nthen idle\narticle A-1\nserial S-2\n")
    monkeypatch.setenv("OMBREL_SENSOR_SCRIPT", str(sensor))
    sb = Sandbox(DEVICE, wait_for_net=True)
    (sb.var_opt / FOLDER).mkdir(parents=True)
    flash = "/var/opt/" + FLASH
    warning = "State: Warning (environment not saved to " + flash + ")"
    with sb:
        make_read_only(sb, "/var/opt/" + FOLDER)
        sb.release()
        wait_listening(sb)
        # Both start-up saves fail before the evaluation side starts.
        started = sb.wait_for(r"\[E_THREAD_RUN_ENGINE\]: Thread started")
        assert sb.output().count(warning) >= 2
        sb.wait_for(re.escape(warning), start=started)
        state = state_word(sb)
        assert sb.stop() == 0
        log = sb.output()
        assert not (sb.var_opt / FLASH).exists()
    assert state & 0x2, log
    assert re.search(r"Error: Could not write file:\( " + re.escape(flash) +
                     r" \) \([a-z ]+: Read-only file system\)", log), log
    assert "Warning: Environment not saved in FILE." in log
    assert "~~Wrote file:( " + flash not in log
    assert "Info: A default Environment was created in FILE" not in log
