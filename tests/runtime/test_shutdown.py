"""The real `core` closes in order on SIGTERM/SIGINT and ignores SIGPIPE."""
import os
import signal
import subprocess
import time

import pytest

from sandbox import Sandbox

CLOSE_LINES = [
    "Close event detected - closing soon.",
    "Ombrel going down in 1 sec.",
    "Exit reason: (Close event detected)",
    "Exited.",
]


def signal_mask(pid, field):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith(field + ":"):
            return int(line.split()[1], 16)
    return 0


def has_bit(mask, sig):
    return bool(mask & (1 << (sig - 1)))


def wait_until_handled(dev, timeout=10.0):
    """Until core catches SIGINT/SIGTERM and ignores SIGPIPE: before that a signal kills it."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        caught = signal_mask(dev.pid, "SigCgt")
        ignored = signal_mask(dev.pid, "SigIgn")
        if has_bit(caught, signal.SIGINT) and has_bit(caught, signal.SIGTERM) \
                and has_bit(ignored, signal.SIGPIPE):
            return
        time.sleep(0.02)
    raise AssertionError("signal handlers not installed; log:\n" + dev.output())


def flush_host():
    """The device calls sync() when its countdown starts, which here flushes the
    whole host: leave it nothing, so the timing is the device's own."""
    os.sync()


def wait_closed(dev, timeout=4.0):
    try:
        return dev.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"still running {timeout} s after the signal; log:\n" + dev.output())


def lines_in_order(dev, texts):
    lines = dev.output().splitlines()
    at = [lines.index(t) for t in texts]
    assert at == sorted(at), dev.output()


@pytest.mark.parametrize("sig", [signal.SIGTERM, signal.SIGINT])
def test_signal_closes_in_order(sig):
    with Sandbox(["-ip", "127.0.0.1"]) as dev:
        dev.wait_for("Brevant ARM side application")
        wait_until_handled(dev)
        flush_host()
        sent = time.monotonic()
        dev.send_signal(sig)
        status = wait_closed(dev)
        took = time.monotonic() - sent
        assert status == 0, dev.output()
        assert 1.0 <= took < 4.0
        lines_in_order(dev, CLOSE_LINES)
        assert not dev.reboot_log.exists()


def test_second_signal_gives_no_second_reason():
    with Sandbox(["-ip", "127.0.0.1"]) as dev:
        wait_until_handled(dev)
        flush_host()
        dev.send_signal(signal.SIGTERM)
        dev.wait_for("Close event detected - closing soon.")
        dev.send_signal(signal.SIGTERM)   # during the countdown
        time.sleep(0.2)
        dev.send_signal(signal.SIGINT)
        assert wait_closed(dev) == 0
        reasons = [l for l in dev.output().splitlines() if l.startswith("Exit reason:")]
        assert reasons == ["Exit reason: (Close event detected)"], dev.output()


def test_sigpipe_does_not_end_the_process():
    with Sandbox(["-ip", "127.0.0.1"]) as dev:
        wait_until_handled(dev)
        dev.send_signal(signal.SIGPIPE)
        time.sleep(1.0)
        assert dev.proc.poll() is None, dev.output()
        assert "Close event detected" not in dev.output()
        assert dev.stop(signal.SIGTERM) == 0
