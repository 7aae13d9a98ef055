"""./run.sh as a user meets it: its usage, a port another program holds, and a
device started, asked and stopped with Ctrl-C. pytest runs in a network namespace
of its own (test.sh), so the forwarded ports are that namespace's loopback."""
import os
import re
import signal
import socket
import subprocess
import time

from sandbox import BUILD, REPO

RUN = REPO / "run.sh"


def env(**extra):
    e = dict(os.environ, OMBREL_BUILD=str(BUILD))
    e.update(extra)
    return e


def shell_errors(text):
    """Lines bash writes about itself: "run.sh: line 12: ...", job reports."""
    return [l for l in text.splitlines() if re.search(r"line \d+:|Terminated|unbound variable", l)]


def test_help_prints_the_usage_and_starts_nothing():
    for option in ("--help", "-h"):
        out = subprocess.run([str(RUN), option], capture_output=True, text=True, timeout=10, env=env())
        assert out.returncode == 0, out.stderr
        assert out.stdout.startswith("Usage: ./run.sh")
        assert "OMBREL_PORTS" in out.stdout and "OMBREL_BUILD" in out.stdout
        assert "Device running" not in out.stdout and "Installing" not in out.stdout
        assert out.stderr == ""


# core's arguments -> its exit code: core ends at once, run.sh says so and forwards nothing.
ENDING_AT_ONCE = [(["-h"], 0), (["--no-such-option"], 1)]


def test_a_core_that_ends_at_once_is_reported_with_its_code():
    for arguments, code in ENDING_AT_ONCE:
        out = subprocess.run([str(RUN), "--"] + arguments, capture_output=True, text=True, timeout=120,
                             env=env(OMBREL_PORTS="32001"))
        assert out.returncode == code, (arguments, out.stdout, out.stderr)
        assert "Device running" not in out.stdout, arguments
        assert out.stdout.rstrip().endswith(
            f"run.sh: core ended with exit code {code} before the device was running."), out.stdout
        assert shell_errors(out.stderr) == []
    # and nothing listens on the port it would have forwarded
    with socket.socket() as probe:
        assert probe.connect_ex(("127.0.0.1", 32001)) != 0


def test_a_taken_port_stops_it_before_the_device_starts():
    holder = socket.socket()
    holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    holder.bind(("127.0.0.1", 32001))
    holder.listen()
    try:
        out = subprocess.run([str(RUN)], capture_output=True, text=True, timeout=120,
                             env=env(OMBREL_PORTS="32005 32001"))
    finally:
        holder.close()
    assert out.returncode != 0
    assert "32001" in out.stderr and "taken" in out.stderr
    assert "Device running" not in out.stdout
    assert shell_errors(out.stderr) == []


def ask(port, request, timeout=10):
    deadline = time.monotonic() + timeout
    while True:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
                s.sendall(request)
                reply = b""
                while b"/>" not in reply:
                    chunk = s.recv(4096)
                    if not chunk:
                        break
                    reply += chunk
                if reply:
                    return reply
        except OSError:
            pass
        assert time.monotonic() < deadline, "no reply through the forwarded port"
        time.sleep(0.1)


def test_a_device_started_asked_and_stopped_with_ctrl_c(tmp_path):
    out, err = tmp_path / "out", tmp_path / "err"
    with open(out, "w") as o, open(err, "w") as e:
        # A session of its own: Ctrl-C reaches every process of the group, as from a terminal.
        run = subprocess.Popen([str(RUN)], stdout=o, stderr=e, stdin=subprocess.DEVNULL,
                               env=env(OMBREL_PORTS="32001"), start_new_session=True)
        try:
            deadline = time.monotonic() + 120
            while "Device running" not in out.read_text():
                assert run.poll() is None, err.read_text()
                assert time.monotonic() < deadline, "run.sh never said the device runs"
                time.sleep(0.1)
            reply = ask(32001, b'<TAVO DIR="Request" CMD="Device_StateGet"/>')
            assert reply.startswith(b'<TAVO DIR="ReplyOk" CMD="Device_StateGet" STATE="')
            os.killpg(run.pid, signal.SIGINT)
            assert run.wait(30) == 0
        finally:
            if run.poll() is None:
                os.killpg(run.pid, signal.SIGKILL)
                run.wait()
    log = out.read_text()
    assert "Close event detected - closing soon." in log and "Exited." in log
    assert log.rstrip().endswith("run.sh: core ended with exit code 0.")
    assert shell_errors(err.read_text()) == []
