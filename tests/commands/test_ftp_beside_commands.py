"""A save to a silent or a slow FTP server holds only the connection that asked
for it: meanwhile Device_StateGet every 10 ms on 32005 and on UDP is answered,
every one; a second request on the saving connection is busy; the save answers
its file error within the transfer's bound."""
import statistics
import sys
import threading
import time
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "TCP"))
from tavo_client import attr, connect, ok, request, udp  # noqa: E402
from device_peer import FtpServer  # noqa: E402

STATE = request("Device_StateGet")
FILE_WRITE = "Tavo Error on File Write"
BUSY = "Tavo Device Busy"
PACE_S = 0.010
# Far below any transfer's wait: a reply this late was held by the transfer.
HELD_S = 2.0


class Poller(threading.Thread):
    """Asks every PACE_S, one request at a time; each round trip or None."""

    def __init__(self, ask):
        super().__init__(daemon=True)
        self.ask, self.times, self.stop = ask, [], threading.Event()

    def run(self):
        while not self.stop.is_set():
            began = time.monotonic()
            reply = self.ask()
            took = time.monotonic() - began
            self.times.append(took if reply is not None and attr(reply, "DIR") == "ReplyOk" else None)
            time.sleep(max(0.0, PACE_S - took))


def tcp_asker(dev):
    peer = connect(dev, 32005)
    return lambda: peer.ask(STATE, timeout=HELD_S * 2)


def udp_asker(dev):
    sender = udp(dev)
    replies = udp(dev, 32004, host="0.0.0.0", timeout=HELD_S * 2)

    def ask():
        sender.sendto(STATE, ("127.0.0.1", 32003))
        try:
            return replies.recvfrom(4096)[0]
        except OSError:
            return None
    return ask


def p99(times):
    return statistics.quantiles(times, n=100)[98] if len(times) >= 2 else times[0]


@pytest.mark.parametrize("mode,answers,bound_s", [
    # No banner: given up after the one exchange's wait, not once per step.
    ("silent", {FILE_WRITE}, 10 + 4),
    # 1.5 KB/s: above the low-speed floor, so only the transfer's bound ends it.
    ("stor", {FILE_WRITE, None}, 60 + 4),
])
def test_a_save_to_a_slow_server_holds_only_its_connection(dev, tmp_path, mode, answers, bound_s):
    server = FtpServer(dev, tmp_path, slow=mode)
    pollers = []
    try:
        peer = connect(dev, 32001)
        for key, value in (("ftp-serverip", "127.0.0.1"), ("ftp-username", server.user),
                           ("ftp-passwd", server.password)):
            assert ok(peer.ask(request("Configuration_Set", NAME=key, VALUE=value)))
        pollers = [Poller(tcp_asker(dev)), Poller(udp_asker(dev))]
        for p in pollers:
            p.start()
        began = time.monotonic()
        peer.send(request("Project_Save", FILE="slow.q_p", DESTINATION="FTP"))
        time.sleep(1)
        busy = peer.ask(request("Project_Load", FILE="slow.q_p", SOURCE="FTP"), timeout=HELD_S)
        assert busy is not None and attr(busy, "Error") == BUSY
        reply = peer.reply(timeout=bound_s + 10)
        took = time.monotonic() - began
        for p in pollers:
            p.stop.set()
            p.join(10)
        assert reply is not None
        assert (None if ok(reply) else attr(reply, "Error")) in answers, reply
        assert took < bound_s, took
        archive = dev.media / "card" / "projects" / "slow.q_p"
        size = archive.stat().st_size if archive.exists() else 0
        for name, p in zip(("32005", "UDP"), pollers):
            answered = [t for t in p.times if t is not None]
            print(f"{mode} {name}: {len(answered)} of {len(p.times)} answered, "
                  f"p99 {p99(answered) * 1000:.2f} ms, max {max(answered) * 1000:.2f} ms; "
                  f"save of {size} bytes: {attr(reply, 'Error') or 'ok'} after {took:.1f} s")
            assert len(answered) == len(p.times) and len(answered) > took / PACE_S / 4, name
            assert max(answered) < HELD_S, name
        # The worker is free again: the next transfer is tried, not turned away.
        again = peer.ask(request("Project_Load", FILE="none.q_p", SOURCE="FTP"), timeout=bound_s + 10)
        assert again is not None and attr(again, "Error") != BUSY
        peer.close()
    finally:
        for p in pollers:
            p.stop.set()
        server.stop()


def test_a_load_whose_asker_left_holds_the_command_port_only_for_requests(dev, tmp_path):
    """The asker leaves one second into a trickled FTP load: the next client is
    accepted at once, answered busy while the transfer runs, then served."""
    (tmp_path / "p.q_p").write_bytes(bytes(range(256)) * 4)  # minutes at two bytes a second
    server = FtpServer(dev, tmp_path, slow="retr")
    try:
        asker = connect(dev, 32001)
        for key, value in (("ftp-serverip", "127.0.0.1"), ("ftp-username", server.user),
                           ("ftp-passwd", server.password)):
            assert ok(asker.ask(request("Configuration_Set", NAME=key, VALUE=value)))
        seen = len(dev.output())
        asker.send(request("Project_Load", FILE="p.q_p", SOURCE="FTP"))
        time.sleep(1)
        asker.close()
        # Accepted and answered within a time far below what the transfer has left.
        next_client = connect(dev, 32001, timeout=HELD_S)
        answers = []
        for _ in range(400):  # bounded: the transfer ends within its 10 s low-speed time
            reply = next_client.ask(STATE, timeout=HELD_S)
            assert reply is not None, answers[-3:]
            answers.append(attr(reply, "Error") or "ok")
            if answers[-1] == "ok":
                break
            time.sleep(0.05)
        output = dev.output()[seen:]  # up to the first "ok"
        next_client.close()
    finally:
        server.stop()
    served = answers.index("ok")
    assert served > 0 and set(answers[:served]) == {BUSY}, answers
    # Served only once the transfer had ended.
    assert "ftp: error" in output
    assert "left with its request open" in output
