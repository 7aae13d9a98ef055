"""The shape that can deadlock the evaluation side: a result output sending to the
command thread on every run, many clients on both TCP ports keeping the command
inbox full, and then a project load (which replaces the tree and announces it to
both TCP servers) and a device acquisition (which takes the tree on the command
thread). Nothing that holds the tree waits for a peer's inbox, so every port
answers afterwards and the device stops cleanly."""
import signal
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from tavo_client import attr, connect  # noqa: E402

sys.path.insert(0, str(Path(__file__).resolve().parent))
from test_result_output import file_output, load_project, sensor  # noqa: E402,F401
from test_slow_load_flood import every_port_answers  # noqa: E402
from sandbox import Sandbox  # noqa: E402
from tavo_client import DEVICE, wait_listening  # noqa: E402

FAST = "period 2\nthen new-data\n"
REQUESTS = (b'<TAVO DIR="Request" CMD="Device_Trigger"/>',
            b'<TAVO DIR="Request" CMD="Device_StateGet"/>',
            b'<TAVO DIR="Request" CMD="Project_GetNode" PATH="Module Application.Run Counter"/>')
READ_ONLY_CLIENTS = 5
PIPELINED = 40  # requests a client sends before it reads


def flood(dev, port, rounds, stop, answered):
    """Requests written back to back without waiting for the answers, then read."""
    peer = connect(dev, port)
    try:
        for _ in range(rounds):
            if stop.is_set():
                break
            for n in range(PIPELINED):
                peer.send(REQUESTS[n % len(REQUESTS)])
            got = peer.everything(0.3)
            answered.append(got.count(b"<TAVO"))
    finally:
        peer.close()


def answer_to(peer, request, cmd, timeout=30.0):
    """Sends `request` behind a pipelined burst and reads up to its own answer."""
    for n in range(PIPELINED):
        peer.send(REQUESTS[n % len(REQUESTS)])
    peer.send(request)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        reply = peer.reply(timeout=deadline - time.monotonic())
        if reply is None:
            break
        if attr(reply, "CMD") == cmd:
            return reply
    return None


def test_a_load_and_an_acquisition_under_a_full_command_inbox_leave_every_port_serving(sensor):
    with Sandbox(DEVICE, card_size="1G") as dev:
        wait_listening(dev)
        control = connect(dev, 32001)
        load_project(dev, control, file_output("res_"))
        sensor.write_text(FAST)

        stop, answered = threading.Event(), []
        clients = [threading.Thread(target=flood, args=(dev, 32005, 10, stop, answered))
                   for _ in range(READ_ONLY_CLIENTS)]
        for c in clients:
            c.start()
        time.sleep(0.5)  # the inboxes fill

        # A load replaces the tree and announces it to both servers; the acquisition
        # takes the tree on the command thread.
        load = answer_to(control, b'<TAVO DIR="Request" CMD="Project_Load" FILE="out.q_p"/>',
                         "Project_Load")
        acquisition = answer_to(control, b'<TAVO DIR="Request" CMD="Device_Acquisition"'
                                b' NAME="Device Input" STATE="on"/>', "Device_Acquisition")
        stop.set()
        for c in clients:
            c.join(timeout=60)
            assert not c.is_alive()
        assert load is not None and attr(load, "DIR") == "ReplyOk", load
        assert acquisition is not None and attr(acquisition, "DIR") == "ReplyOk", acquisition
        assert sum(answered) > 0
        control.close()

        sensor.write_text("period 30\nthen idle\n")
        every_port_answers(dev)
        began = time.monotonic()
        assert dev.stop(signal.SIGTERM, timeout=10) == 0
        assert time.monotonic() - began < 10
        lines = [line for line in dev.output().splitlines() if line.strip()]
        assert lines[-1] == "Exited.", lines[-5:]
