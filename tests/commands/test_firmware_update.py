"""Firmware update and reboot of a running `core`: only signed archives stay and
lead to a reboot; the FTP session keeps its logon between transfers."""
import sys
import time
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))
from device_peer import SERVICE_PASSWORD, FtpServer, Signer, ask, ok  # noqa: E402
from sandbox import Sandbox  # noqa: E402
from tavo_client import DEVICE, attr, wait_listening  # noqa: E402

FILE_READ = "Tavo Error on File Read"


def device_folder(dev):
    return dev.var_opt / "ombrel" / "application"


def set_config(dev, **values):
    for name, value in values.items():
        assert ok(ask(dev, "Configuration_Set", NAME=name, VALUE=value)), name


def trust(dev, signer):
    reply = ask(dev, "Identification_Set", NAME="fw-pubkey", VALUE=signer.public_hex,
                PWD=SERVICE_PASSWORD)
    assert ok(reply), reply


def write_archives(folder, signer):
    folder.mkdir(parents=True, exist_ok=True)
    good = b"\x1f\x8b good firmware " * 100
    (folder / "good.tgz").write_bytes(good)
    (folder / "good.tgz.sig").write_bytes(signer.sign(good))
    (folder / "tampered.tgz").write_bytes(good + b"!")
    (folder / "tampered.tgz.sig").write_bytes(signer.sign(good))
    (folder / "unsigned.tgz").write_bytes(good)
    (folder / "readme.txt").write_bytes(b"not firmware")


def update(dev, file, source):
    # A refused logon costs the server's own delay.
    return ask(dev, "Device_FirmwareUpdate", timeout=15, FILE=file, SOURCE=source)


def wait_exit(dev, seconds):
    deadline = time.monotonic() + seconds
    while dev.proc.poll() is None and time.monotonic() < deadline:
        time.sleep(0.05)
    return dev.proc.poll()


def test_update_over_ftp(tmp_path):
    signer = Signer()
    ftp_root = tmp_path / "ftp"
    write_archives(ftp_root / "fw", signer)
    with Sandbox(DEVICE, root=tmp_path / "dev") as dev:
        wait_listening(dev)
        server = FtpServer(dev, ftp_root)
        try:
            set_config(dev, **{"ftp-serverip": "127.0.0.1", "ftp-username": server.user,
                               "ftp-passwd": server.password})
            # Without a key no archive is accepted, signed or not.
            reply = update(dev, "fw/good.tgz", "FTP")
            assert attr(reply, "Error") == FILE_READ, reply
            assert not (device_folder(dev) / "good.tgz").exists()
            trust(dev, signer)
            for file in ("fw/tampered.tgz", "fw/unsigned.tgz", "fw/readme.txt", "fw/missing.tgz",
                         "../fw/good.tgz", "fw/../../good.tgz", "/fw/good.tgz/"):
                reply = update(dev, file, "FTP")
                assert attr(reply, "Error") == FILE_READ, (file, reply)
                leftovers = sorted(p.name for p in device_folder(dev).glob("*.tgz*"))
                assert leftovers == [], (file, leftovers)
            # The device folder's own archive of the name outlives a refused download.
            kept = b"\x1f\x8b the archive the device had"
            (device_folder(dev) / "unsigned.tgz").write_bytes(kept)
            assert attr(update(dev, "fw/unsigned.tgz", "FTP"), "Error") == FILE_READ
            assert (device_folder(dev) / "unsigned.tgz").read_bytes() == kept
            assert sorted(p.name for p in device_folder(dev).glob("*.tgz*")) == ["unsigned.tgz"]
            (device_folder(dev) / "unsigned.tgz").unlink()
            # A folder the server refuses: an error of the link, not a lost session.
            assert attr(update(dev, "nodir/good.tgz", "FTP"), "Error") == FILE_READ
            assert attr(ask(dev, "Device_NetworkGetState"), "STATE_FTP") == "error"
            # One logon for all of it: later transfers found the session alive.
            commands = server.commands()
            assert sum(c.startswith("USER") for c in commands) == 1, commands
            assert "NOOP" in commands
            # A changed password is a new logon.
            set_config(dev, **{"ftp-passwd": "wrong-" + server.password})
            assert attr(update(dev, "fw/good.tgz", "FTP"), "Error") == FILE_READ
            refused = dev.wait_for(r"ftp: newLogonRequired")
            dev.wait_for(r"ftp: reason: login refused$", start=refused)
            assert ask(dev, "Device_NetworkGetState").find(b'STATE_FTP="offline"') > 0
            # No listener there: offline, and the password shows in no line.
            set_config(dev, **{"ftp-serverip": "127.0.0.2", "ftp-passwd": server.password})
            reply = update(dev, "fw/good.tgz", "FTP")
            assert attr(reply, "Error") == FILE_READ, reply
            unreachable = dev.wait_for(r"ftp: can't connect to ftp server: 127\.0\.0\.2")
            reason = dev.wait_for(r"ftp: reason: ", start=unreachable)
            assert "login refused" not in dev.lines[reason]
            assert attr(ask(dev, "Device_NetworkGetState"), "STATE_FTP") == "offline"
            assert dev.proc.poll() is None and not dev.reboot_log.exists()
            set_config(dev, **{"ftp-serverip": "127.0.0.1"})
            reply = update(dev, "fw/good.tgz", "FTP")
            assert ok(reply), reply
            assert wait_exit(dev, 6) == 0
            landed = device_folder(dev) / "good.tgz"
            assert landed.read_bytes() == (ftp_root / "fw" / "good.tgz").read_bytes()
            assert dev.reboot_log.exists()
            assert "Exit reason: (Info: Doing a firmware update.)" in dev.output()
            assert server.password not in dev.output()
            assert "CWD /" in server.commands() or any(c.startswith("CWD fw") for c in server.commands())
        finally:
            server.stop()


def test_update_from_a_folder_below_the_device_folder(tmp_path):
    signer = Signer()
    with Sandbox(DEVICE, root=tmp_path) as dev:
        wait_listening(dev)
        trust(dev, signer)
        write_archives(device_folder(dev) / "fw", signer)
        reply = update(dev, "fw/tampered.tgz", "SD")
        assert attr(reply, "Error") == FILE_READ, reply
        assert not (device_folder(dev) / "tampered.tgz").exists()
        assert ok(update(dev, "fw/good.tgz", "SD"))
        assert wait_exit(dev, 6) == 0
        assert (device_folder(dev) / "good.tgz").exists()
        assert dev.reboot_log.exists()


@pytest.mark.parametrize("soft,reboots", [("1", False), ("0", True)])
def test_reboot_by_tcp(tmp_path, soft, reboots):
    with Sandbox(DEVICE, root=tmp_path) as dev:
        wait_listening(dev)
        assert ok(ask(dev, "Device_Reboot", SOFT=soft))
        assert wait_exit(dev, 4) == 0
        dev.wait_for(r"Exit reason: \(Info: Received the reboot command by TCP/IP\)")
        assert dev.reboot_log.exists() == reboots
