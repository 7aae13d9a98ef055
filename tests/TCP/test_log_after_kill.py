"""The log of the real `core` as its supervisor reads it (stdout): a request's
line may wait to go out with its reply's, but never past the reply, so a kill
right after answers loses no line of an answered request."""
import re
import signal

from sandbox import Sandbox
from tavo_client import DEVICE, connect, request, wait_listening


def test_every_line_of_an_answered_request_survives_a_kill(tmp_path):
    with Sandbox(DEVICE, root=tmp_path) as dev:
        wait_listening(dev)
        peer = connect(dev, 32001)
        for i in range(40):
            # Answered by the command thread, and by the evaluation side.
            cmd = "Device_StateGet" if i % 2 else "Project_GetNode"
            assert peer.ask(request(cmd, PATH=f"Nowhere.N{i}")) is not None
        dev.send_signal(signal.SIGKILL)
        dev.proc.wait(10)
        dev.wait_for(r"N39\b", timeout=5)  # the reader has the pipe's last bytes
        out = dev.output()
    for i in range(40):
        request_line = re.search(r"RxDataOk\(127\.0\.0\.1:\d+\):\n<TAVO [^\n]*N%d\"" % i, out)
        assert request_line, f"request {i} not in the log"
    assert len(re.findall(r"TxData\(127\.0\.0\.1:\d+\): \n<TAVO DIR=\"Reply", out)) >= 40
