"""A project's result outputs through the real `core`: the TCP output server and
its clients, the UDP output on port 32002, and result files in the card's output
folder (a tmpfs card inside the sandbox), with the free-space warning."""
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
from tavo_client import DEVICE, attr, connect, request, try_connect, udp, wait_listening  # noqa: E402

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


def ask(peer, cmd, **attributes):
    reply = peer.ask(request(cmd, **attributes))
    assert reply is not None, f"no reply to {cmd}"
    return reply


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


def connect_when_listening(dev, port, timeout=5.0):
    deadline = time.monotonic() + timeout
    while True:
        got = try_connect(dev, port)
        if not isinstance(got, OSError):
            return got
        assert time.monotonic() < deadline, f"nothing listens on {port}: {got}"
        time.sleep(0.05)


def test_every_client_of_the_tcp_output_gets_each_result(sensor):
    with Sandbox(DEVICE) as dev:
        wait_listening(dev)
        control = connect(dev, 32001)
        load_project(dev, control, tcp_output(33000, connections=2))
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
        assert dev.stop() == 0


@pytest.mark.parametrize("port", [32001, 32005, 32003, 8080])
def test_a_port_of_the_device_is_refused_as_output_port(sensor, port):
    with Sandbox(DEVICE) as dev:
        wait_listening(dev)
        control = connect(dev, 32001)
        load_project(dev, control, tcp_output(port))
        sensor.write_text(RUNNING)
        dev.wait_for(rf"Error: TCP output port \({port}\) refused")
        deadline = time.monotonic() + 3
        while state(control) & TCP_WARNING != TCP_WARNING:
            assert time.monotonic() < deadline, hex(state(control))
            time.sleep(0.05)
        # The command servers keep their ports and the process keeps running.
        control.close()
        again = connect(dev, 32001)
        assert attr(ask(again, "Device_StateGet"), "DIR") == "ReplyOk"
        readonly = connect(dev, 32005)
        assert attr(ask(readonly, "Device_StateGet"), "DIR") == "ReplyOk"
        assert "Closing the Ombrel" not in dev.output()
        assert dev.proc.poll() is None
        assert dev.stop() == 0


def test_a_taken_output_port_is_retried_and_the_device_keeps_running(sensor):
    with Sandbox(DEVICE) as dev:
        wait_listening(dev)
        holder = dev.socket()
        holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        holder.bind(("127.0.0.1", 33002))
        holder.listen(1)
        control = connect(dev, 32001)
        load_project(dev, control, tcp_output(33002))
        sensor.write_text(RUNNING)
        first = dev.wait_for(r"Error: TCP socket bind failed")
        dev.wait_for(r"Error: TCP socket bind failed", start=first + 1)
        assert state(control) & TCP_WARNING == TCP_WARNING
        holder.close()
        client = connect_when_listening(dev, 33002)
        assert results(client, 1.0)
        assert "Closing the Ombrel" not in dev.output()
        assert dev.stop() == 0


def test_the_udp_output_reaches_port_32002(sensor):
    with Sandbox(DEVICE) as dev:
        wait_listening(dev)
        listener = udp(dev, 32002, host="0.0.0.0", timeout=3)
        control = connect(dev, 32001)
        load_project(dev, control, udp_output())
        sensor.write_text(RUNNING)
        texts = []
        deadline = time.monotonic() + 5
        while len(texts) < 3 and time.monotonic() < deadline:
            data, _ = listener.recvfrom(4096)
            if re.fullmatch(rb"\d+\r\n", data):
                texts.append(int(data))
        assert len(texts) == 3 and texts == sorted(texts), texts
        assert dev.stop() == 0


def output_files(dev):
    got = dev.run_inside("ls", "/media/card/output")
    assert got.returncode == 0, got.stderr
    return got.stdout.decode().split()


def one_run(sensor):
    sensor.write_text("period 30\nsteps new-data\nthen idle\n")


def test_the_file_output_writes_into_the_output_folder(sensor):
    with Sandbox(DEVICE, card_size="1G") as dev:
        wait_listening(dev)
        control = connect(dev, 32001)
        load_project(dev, control, file_output("res_", image="IMG"))
        one_run(sensor)
        deadline = time.monotonic() + 5
        while "res_1.jpg" not in output_files(dev):
            assert time.monotonic() < deadline, output_files(dev)
            time.sleep(0.05)
        assert card_file(dev, "output/res_1.txt") == b"1\r\n"
        assert card_file(dev, "output/res_1.jpg") == b"IMG"
        assert state(control) & SD_WARNING == 0
        assert dev.stop() == 0


def test_a_nearly_full_card_gives_the_free_space_warning(sensor):
    with Sandbox(DEVICE, card_size="100M") as dev:
        wait_listening(dev)
        control = connect(dev, 32001)
        load_project(dev, control, file_output("res_"))
        one_run(sensor)
        dev.wait_for(r"^no more free memory in output folder$")
        deadline = time.monotonic() + 3
        while state(control) & SD_WARNING != SD_WARNING:
            assert time.monotonic() < deadline, hex(state(control))
            time.sleep(0.05)
        assert output_files(dev) == []
        assert dev.stop() == 0


def test_names_from_the_project_stay_inside_the_output_folder(sensor):
    with Sandbox(DEVICE, card_size="1G") as dev:
        wait_listening(dev)
        control = connect(dev, 32001)
        load_project(dev, control, file_output("../projects/evil"))
        one_run(sensor)
        dev.wait_for(r"result file name .* refused")
        assert output_files(dev) == []
        assert not any("evil" in n for n in
                       dev.run_inside("ls", "/media/card/projects").stdout.decode().split())
        assert state(control) & SD_WARNING == SD_WARNING
        assert dev.stop() == 0


def test_the_file_output_uploads_and_keeps_a_file_it_could_not_upload(sensor, tmp_path):
    sys.path.insert(0, str(Path(__file__).resolve().parent))
    from device_peer import FtpServer

    ftp_root = tmp_path / "ftp"
    ftp_root.mkdir()
    with Sandbox(DEVICE, root=tmp_path / "dev") as dev:
        wait_listening(dev)
        server = FtpServer(dev, ftp_root)
        control = connect(dev, 32001)
        for name, value in (("ftp-serverip", "127.0.0.1"), ("ftp-username", server.user),
                            ("ftp-passwd", server.password)):
            assert attr(ask(control, "Configuration_Set", NAME=name, VALUE=value), "DIR") == "ReplyOk"
        load_project(dev, control, file_output("up_", destination=0))
        one_run(sensor)
        deadline = time.monotonic() + 10
        while not (ftp_root / "up_1.txt").exists():
            assert time.monotonic() < deadline, sorted(p.name for p in ftp_root.iterdir())
            time.sleep(0.05)
        wait_until = time.monotonic() + 3
        while "up_1.txt" in output_files(dev):  # removed once uploaded
            assert time.monotonic() < wait_until
            time.sleep(0.05)
        assert (ftp_root / "up_1.txt").read_bytes() == b"1\r\n"
        assert state(control) & (0x02 | 0x2000) == 0
        server.stop()
        sensor.write_text("period 31\nsteps new-data\nthen idle\n")
        deadline = time.monotonic() + 10
        while state(control) & (0x02 | 0x2000) != 0x02 | 0x2000:
            assert time.monotonic() < deadline, hex(state(control))
            time.sleep(0.05)
        assert card_file(dev, "output/up_2.txt") == b"2\r\n"
        assert not (ftp_root / "up_2.txt").exists()
        assert dev.stop() == 0
