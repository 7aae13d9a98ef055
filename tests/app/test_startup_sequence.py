"""The start-up of the real `core`: its log in the fixed order, every listener
up soon after exec, and a stop signal during the start-up that ends it cleanly."""
import re
import signal
import socket
import sys
import time
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from sandbox import Sandbox  # noqa: E402
from tavo_client import DEVICE, UNKNOWN, ask, attr, connect, udp, wait_listening  # noqa: E402

STARS = "*" * 53
THREADS = ["E_THREAD_COMMAND", "E_THREAD_MESSAGE_AGENT", "E_THREAD_RUN_ENGINE", "E_THREAD_TCP",
           "E_THREAD_TCP_MULTI", "E_THREAD_UDP"]


def expected_lines(identifiers):
    return ([STARS, "*       Brevant ARM side application           *", STARS, STARS,
             "device folder:\t\tapplication", re.compile(r"device name  :\t\t.*")]
            + [f"deviceIdentifier :\t{i}" for i in identifiers]
            + ["deviceIP :\t\t127.0.0.1", "deviceNetmask :\t\t255.0.0.0",
               re.compile(r"articleNumber :\t\t.*"), STARS,
               re.compile(r"\*     Brevant  \S+ - application"), STARS, "",
               "Updating Registry Entry For Brevant"]
            + [f"[{t}]: Thread started" for t in THREADS])


def positions(lines, expected):
    """The index of each expected line, each searched after the one before."""
    at, i = [], 0
    for want in expected:
        while i < len(lines):
            line = lines[i]
            i += 1
            if (want.fullmatch(line) if isinstance(want, re.Pattern) else line == want):
                at.append(i - 1)
                break
        else:
            raise AssertionError(f"{want!r} not found in order; log:\n" + "\n".join(lines))
    return at


@pytest.mark.parametrize("identifiers", [[], ["cam-1", "cam-2"]])
def test_banner_summary_and_threads_in_order(identifiers):
    args = DEVICE + (["-di"] + identifiers if identifiers else [])
    with Sandbox(args) as dev:
        dev.wait_for(re.escape("[E_THREAD_UDP]: Thread started"))
        lines = dev.output().splitlines()
        at = positions(lines, expected_lines(identifiers))
        # The banner and the summary block are consecutive lines.
        assert at[0:3] == [at[0], at[0] + 1, at[0] + 2]
        block = at[3:at.index(at[-len(THREADS)])]
        assert block == list(range(block[0], block[0] + len(block))), "\n".join(lines)
        assert dev.stop() == 0
        if identifiers:
            assert "Creating a new project based on device identifiers, instead of loading." \
                in dev.output()


@pytest.mark.parametrize("identifiers", [[], ["cam-1"]])
def test_a_normal_start_and_its_firmware_info_log_no_error(identifiers):
    args = DEVICE + (["-di"] + identifiers if identifiers else [])
    with Sandbox(args) as dev:
        wait_listening(dev)
        peer = connect(dev, 32001)
        reply = ask(peer, "Device_FirmwareGetInfo")
        assert attr(reply, "DIR") == "ReplyOk" and attr(reply, "PRODUCT_DATE") == ""
        peer.close()
        assert dev.stop() == 0
        errors = [line for line in dev.lines if re.search("error", line, re.I)]
        assert errors == [], dev.output()


def test_every_listener_is_up_soon_after_exec():
    with Sandbox(DEVICE) as dev:
        deadline = time.monotonic() + 5  # generous: only to avoid hanging
        for port in (32001, 32005):
            while True:
                s = dev.socket()
                try:
                    s.connect(("127.0.0.1", port))
                    break
                except OSError:
                    assert time.monotonic() < deadline, f"no listener on {port}:\n" + dev.output()
                    time.sleep(0.02)
                finally:
                    s.close()
        replies = udp(dev, 32004, host="0.0.0.0", timeout=0.2)
        client = udp(dev)
        try:
            while True:
                client.sendto(UNKNOWN, ("127.0.0.1", 32003))
                try:
                    reply, _ = replies.recvfrom(4096)
                    break
                except socket.timeout:
                    assert time.monotonic() < deadline, "no answer on UDP 32003:\n" + dev.output()
            assert attr(reply, "Error") == "Tavo Unknown Command"
        finally:
            replies.close()
            client.close()
        assert dev.stop() == 0


def test_sigterm_during_start_up_ends_cleanly():
    with Sandbox(DEVICE) as dev:
        # The handler is in place once the first worker runs; the rest still start.
        dev.wait_for(re.escape("[E_THREAD_COMMAND]: Thread started"))
        dev.send_signal(signal.SIGTERM)
        assert dev.wait(10) == 0, dev.output()
        out = dev.output()
        assert out.splitlines()[-1] == "Exited.", out
        for name in THREADS:
            if f"[{name}]: Thread started" in out:
                assert f"[{name}]: Thread finished" in out, out
