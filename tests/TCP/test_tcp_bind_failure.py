"""A command port that cannot be bound ends the process."""
import socket
import time

from sandbox import Sandbox
from tavo_client import DEVICE


def test_three_failed_binds_in_a_row_close_the_process():
    with Sandbox(DEVICE, wait_for_net=True) as dev:
        holder = dev.socket()
        holder.bind(("127.0.0.1", 32001))
        holder.listen(1)
        dev.release()
        # The clock starts at the first refused bind, so a slow start-up on a
        # loaded machine does not count against the shutdown.
        dev.wait_for(r"Error: TCP socket bind failed", timeout=20)
        start = time.monotonic()
        dev.wait_for(r"^Exited\.$", timeout=4)
        assert dev.wait(timeout=4) == 0
        assert time.monotonic() - start < 4
        out = dev.output()
        assert out.count("Error: TCP socket bind failed") >= 3
        assert out.count("Error: Encountered 3 consecutive failed attempts. Closing the Ombrel in 1 second.") == 1
        assert ("Exit reason: (Error: Tried 3 times unsuccessfully to bind the TCP socket. "
                "Check the IP configuration.)") in out
        holder.close()
