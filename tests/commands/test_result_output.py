"""A project's result outputs through the real `core`: the TCP output server and
its clients, the UDP output on port 32002, and result files in the card's output
folder (a tmpfs card inside the sandbox), with the free-space warning."""
import contextlib
import io
import re
import socket
import sys
import tarfile
import time
from pathlib import Path

import pytest

from sandbox import Sandbox

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from tavo_client import DEVICE, ask, attr, connect, try_connect, udp, wait_listening  # noqa: E402

sys.path.insert(0, str(Path(__file__).resolve().parent))
from device_peer import FtpServer  # noqa: E402

COUNTER = "Module Application.Run Counter"
TCP_WARNING = 0x02 | 0x40
SD_WARNING = 0x02 | 0x10000
RUNNING = "period 30\nthen new-data\n"
IDLE = "period 30\nthen idle\n"


def tcp_output(port, connections=2, active=True, blocking=False):
    return (f'<node class="IDataDevComTcpIp" name="Output Tcp" io="0" value="">'
            f'<node class="IDataBasicInt" name="Port" io="0" value="{port}"/>'
            f'<node class="IDataBasicInt" name="Connections" io="0" value="{connections}"/>'
            f'<node class="IDataBasicBool" name="Active" io="0" value="{str(active).lower()}"/>'
            f'<node class="IDataBasicBool" name="Blocking Mode" io="0" value="{str(blocking).lower()}"/>'
            f'<node class="IDataBasicString" name="Text" io="1" value="" link="{COUNTER}"/>'
            f'</node>')


def udp_output():
    return ('<node class="IDataDevComUdp" name="Output Udp" io="0" value="">'
            f'<node class="IDataBasicString" name="Text" io="1" value="" link="{COUNTER}"/>'
            '</node>')


def file_output(base, destination=1, image=""):
    return ('<node class="IDataDevComFtp" name="Output File" io="0" value="">'
            f'<node class="IDataBasicInt" name="Destination" io="0" value="{destination}"/>'
            f'<node class="IDataBasicString" name="Base Name" io="0" value="{base}"/>'
            f'<node class="IDataBasicString" name="File Name" io="1" value="" link="{COUNTER}"/>'
            f'<node class="IDataBasicString" name="Text" io="1" value="" link="{COUNTER}"/>'
            f'<node class="IDataBasicString" name="Image" io="0" value="{image}"/>'
            '</node>')


@pytest.fixture
def sensor(tmp_path, monkeypatch):
    script = tmp_path / "sensor"
    script.write_text(IDLE)
    monkeypatch.setenv("OMBREL_SENSOR_SCRIPT", str(script))
    return script


def state(peer):
    return int(attr(ask(peer, "Device_StateGet"), "STATE"))


def card_file(dev, name):
    """A file of the device's card, read where the device sees it."""
    got = dev.run_inside("cat", "/media/card/" + name)
    return got.stdout if got.returncode == 0 else None


def load_project(dev, peer, nodes):
    """The device's own project with `nodes` added below its root, loaded."""
    assert attr(ask(peer, "Project_Save", FILE="base.q_p"), "DIR") == "ReplyOk"
    source = tarfile.open(fileobj=io.BytesIO(card_file(dev, "projects/base.q_p")))
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w") as tar:
        for member in source.getmembers():
            data = source.extractfile(member).read()
            if member.name == "content/tree.xml":
                assert data.endswith(b"</node></tree>"), data[-40:]
                data = data[:-len(b"</node></tree>")] + nodes.encode() + b"</node></tree>"
            member.size = len(data)
            tar.addfile(member, io.BytesIO(data))
    put = dev.run_inside("sh", "-c", "cat > /media/card/projects/out.q_p", input=out.getvalue())
    assert put.returncode == 0, put.stderr
    reply = ask(peer, "Project_Load", FILE="out.q_p")
    assert attr(reply, "DIR") == "ReplyOk", reply


def results(peer, seconds=0.6):
    return [int(x) for x in peer.everything(seconds).split(b"\r\n") if x]


def wait_until(test, what, timeout=5.0):
    """Polls test() until it is true; `what()` tells the failure."""
    deadline = time.monotonic() + timeout
    while not test():
        assert time.monotonic() < deadline, what()
        time.sleep(0.05)


def connect_when_listening(dev, port):
    got = [None]

    def attempt():
        got[0] = try_connect(dev, port)
        return not isinstance(got[0], OSError)

    wait_until(attempt, lambda: f"nothing listens on {port}: {got[0]}")
    return got[0]


def wait_bits(peer, bits, timeout=5.0):
    wait_until(lambda: state(peer) & bits == bits, lambda: hex(state(peer)), timeout)


@contextlib.contextmanager
def device(nodes, **options):
    """`core` in its sandbox with the project of `nodes` loaded, and a command client."""
    with Sandbox(DEVICE, **options) as dev:
        wait_listening(dev)
        control = connect(dev, 32001)
        load_project(dev, control, nodes)
        yield dev, control
        assert dev.stop() == 0


def test_every_client_of_the_tcp_output_gets_each_result(sensor):
    with device(tcp_output(33000, connections=2)) as (dev, control):
        sensor.write_text(RUNNING)
        a = connect_when_listening(dev, 33000)
        assert results(a, 1.0), "the first client got nothing"
        b = connect_when_listening(dev, 33000)
        assert results(b, 1.0), "the second client got nothing"
        # Both are queued: the limit is reached and a third is refused.
        third = try_connect(dev, 33000)
        assert isinstance(third, ConnectionRefusedError), third
        sensor.write_text(IDLE)
        time.sleep(0.3)
        results(a, 0.1), results(b, 0.1)
        sensor.write_text(RUNNING)
        time.sleep(0.5)
        sensor.write_text(IDLE)
        got_a, got_b = results(a), results(b)
        assert len(got_b) >= 3, got_b
        assert got_b == list(range(got_b[0], got_b[0] + len(got_b))), got_b
        assert got_a == got_b
        # A client that leaves makes room again.
        a.close()
        sensor.write_text(RUNNING)
        c = connect_when_listening(dev, 33000)
        assert results(c, 1.0), "the client after the one that left got nothing"
        assert attr(ask(control, "Project_GetNode", PATH=COUNTER), "DIR") == "ReplyOk"
        # A new project load replaces the server: its clients are let go.
        sensor.write_text(IDLE)
        load_project(dev, control, tcp_output(33001))
        assert b.closed_by_device(3.0) and c.closed_by_device(3.0)


@pytest.mark.parametrize("port", [32001, 32005, 32003, 8080])
def test_a_port_of_the_device_is_refused_as_output_port(sensor, port):
    with device(tcp_output(port)) as (dev, control):
        sensor.write_text(RUNNING)
        dev.wait_for(rf"Error: TCP output port \({port}\) refused")
        wait_bits(control, TCP_WARNING)
        # The command servers keep their ports and the process keeps running.
        control.close()
        for own in (32001, 32005):
            assert attr(ask(connect(dev, own), "Device_StateGet"), "DIR") == "ReplyOk"
        assert "Closing the Ombrel" not in dev.output()
        assert dev.proc.poll() is None


def test_a_taken_output_port_is_retried_and_the_device_keeps_running(sensor):
    with device(tcp_output(33002)) as (dev, control):
        holder = dev.socket()
        holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        holder.bind(("127.0.0.1", 33002))
        holder.listen(1)
        sensor.write_text(RUNNING)
        first = dev.wait_for(r"Error: TCP socket bind failed")
        dev.wait_for(r"Error: TCP socket bind failed", start=first + 1)
        assert state(control) & TCP_WARNING == TCP_WARNING
        holder.close()
        client = connect_when_listening(dev, 33002)
        assert results(client, 1.0)
        assert "Closing the Ombrel" not in dev.output()


def test_the_udp_output_reaches_port_32002(sensor):
    with device(udp_output()) as (dev, control):
        listener = udp(dev, 32002, host="0.0.0.0", timeout=3)
        sensor.write_text(RUNNING)
        texts = []
        deadline = time.monotonic() + 5
        while len(texts) < 3 and time.monotonic() < deadline:
            data, _ = listener.recvfrom(4096)
            if re.fullmatch(rb"\d+\r\n", data):  # not the device-state datagram
                texts.append(int(data))
        assert len(texts) == 3 and texts == sorted(texts), texts


def output_files(dev):
    got = dev.run_inside("ls", "/media/card/output")
    assert got.returncode == 0, got.stderr
    return got.stdout.decode().split()


def one_run(sensor, period=30):
    sensor.write_text(f"period {period}\nsteps new-data\nthen idle\n")


def test_the_file_output_writes_into_the_output_folder(sensor):
    with device(file_output("res_", image="IMG"), card_size="1G") as (dev, control):
        one_run(sensor)
        wait_until(lambda: "res_1.jpg" in output_files(dev), lambda: output_files(dev))
        assert card_file(dev, "output/res_1.txt") == b"1\r\n"
        assert card_file(dev, "output/res_1.jpg") == b"IMG"
        assert state(control) & SD_WARNING == 0


@pytest.mark.parametrize("base,card,line", [
    ("res_", "100M", r"^no more free memory in output folder$"),
    ("../projects/evil", "1G", r"result file name .* refused"),
])
def test_no_file_is_written_on_a_full_card_or_outside_the_output_folder(sensor, base, card, line):
    with device(file_output(base), card_size=card) as (dev, control):
        one_run(sensor)
        dev.wait_for(line)
        wait_bits(control, SD_WARNING)
        assert output_files(dev) == []
        assert dev.run_inside("ls", "/media/card/projects").stdout.decode().split() == [
            "base.q_p", "out.q_p"]


def test_the_file_output_uploads_and_keeps_a_file_it_could_not_upload(sensor, tmp_path):
    ftp_root = tmp_path / "ftp"
    ftp_root.mkdir()
    with device(file_output("up_", destination=0), root=tmp_path / "dev") as (dev, control):
        server = FtpServer(dev, ftp_root)
        for name, value in (("ftp-serverip", "127.0.0.1"), ("ftp-username", server.user),
                            ("ftp-passwd", server.password)):
            assert attr(ask(control, "Configuration_Set", NAME=name, VALUE=value), "DIR") == "ReplyOk"
        one_run(sensor)
        wait_until(lambda: (ftp_root / "up_1.txt").exists(), lambda: list(ftp_root.iterdir()), 10)
        wait_until(lambda: "up_1.txt" not in output_files(dev), lambda: output_files(dev))
        assert (ftp_root / "up_1.txt").read_bytes() == b"1\r\n"
        assert state(control) & (0x02 | 0x2000) == 0
        server.stop()
        one_run(sensor, period=31)
        wait_bits(control, 0x02 | 0x2000, 10)
        assert card_file(dev, "output/up_2.txt") == b"2\r\n"
        assert not (ftp_root / "up_2.txt").exists()
