#!/usr/bin/env python3
"""Project transfers through the real command port of `core`, each beside its
floor measured in the same run.

Starts the real program in its sandbox (tests/sandbox.py) with the bare echo
peer of bench/bare_peer.py beside it. The project is the device's own (saved
with Project_Save) plus N members of S bytes ("cam/<n>.bmp", as a recording's
records). For each case:
  - Project_Set of that archive, from its first byte to the reply, against the
    same bytes sent to the bare peer and acknowledged plus `tar -x` of the same
    archive into a folder of the same file system;
  - meanwhile a client on 32005 asks Device_StateGet every 10 ms: the longest
    wait for an answer;
  - Project_Save by command against `tar -c` of the same members (and against
    `tar -c` followed by an fsync of its archive, since the save flushes);
  - Project_Load by command against `tar -x` of the saved archive.

    python3 bench/project_transfer.py [--build build] [--cases 5000x4000,200x130000] [--repeat 1]

It puts itself into a user and network namespace of its own first. Compare only
the ratios of one run.
"""
import argparse
import io
import os
import shutil
import socket
import subprocess
import sys
import tarfile
import tempfile
import threading
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent

# The round-trip bench's namespace re-entry and reply reader, shared.
from tcp_roundtrip import enter_namespace, read_reply as read_whole_reply  # noqa: E402


def request(cmd, data=b"", **attributes):
    text = "".join(f' {k}="{v}"' for k, v in attributes.items())
    if data:
        text += f' DATALEN="{len(data)}"'
    return f'<TAVO DIR="Request" CMD="{cmd}"{text}/>'.encode() + data


def read_reply(sock):
    data = read_whole_reply(sock)
    end = data.find(b"/>") + 2
    return data[:end].decode(errors="replace"), data[end:]


def ask(sock, data):
    start = time.perf_counter()
    sock.sendall(data)
    header, body = read_reply(sock)
    return time.perf_counter() - start, header, body


def timed(command):
    start = time.perf_counter()
    subprocess.run(command, shell=True, check=True)
    return time.perf_counter() - start


def project_archive(base, members, size):
    """The device's own project with `members` records of `size` bytes added."""
    out = io.BytesIO()
    with tarfile.open(fileobj=io.BytesIO(base)) as src, tarfile.open(fileobj=out, mode="w",
                                                                    format=tarfile.USTAR_FORMAT) as dst:
        for member in src:
            dst.addfile(member, src.extractfile(member) if member.isfile() else None)
        for i in range(members):
            info = tarfile.TarInfo(f"cam/{i:010d}.bmp")
            info.size = size
            info.mtime = int(time.time())
            dst.addfile(info, io.BytesIO(bytes([i & 0xFF]) * size))
    return out.getvalue()


class StateWatch(threading.Thread):
    """Device_StateGet on 32005 one after the other; the longest wait."""

    def __init__(self, sock):
        super().__init__(daemon=True)
        self.sock = sock
        self.longest = 0.0
        self.count = 0
        self.pending = b""
        self.stop = threading.Event()

    def read_state_reply(self):
        # The set's Project_Changed notice comes to this client too, maybe in
        # the same read as the reply; neither carries a payload.
        while True:
            end = self.pending.find(b"/>")
            if end < 0:
                chunk = self.sock.recv(65536)
                if not chunk:
                    raise RuntimeError("connection closed")
                self.pending += chunk
                continue
            header, self.pending = self.pending[:end + 2], self.pending[end + 2:]
            if b'CMD="Device_StateGet"' in header:
                return

    def run(self):
        while not self.stop.is_set():
            start = time.perf_counter()
            self.sock.sendall(request("Device_StateGet"))
            self.read_state_reply()
            elapsed = time.perf_counter() - start
            self.longest = max(self.longest, elapsed)
            self.count += 1
            # Paced: a client looping flat out would hold the interpreter's
            # lock against the transfer it watches.
            time.sleep(0.01)


def bare_transfer(port, data):
    with socket.create_connection(("127.0.0.1", port)) as s:
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        elapsed, _, _ = ask(s, data)
    return elapsed


def run_case(dev, command_port, state_port, bare_port, base, members, size, work):
    archive = project_archive(base, members, size)
    print(f"{members} members of {size} bytes ({len(archive) / 1e6:.1f} MB archive):")
    (work / "p.tar").write_bytes(archive)
    set_request = request("Project_Set", archive)
    bare = bare_transfer(bare_port, set_request)
    x_folder = work / "x"
    shutil.rmtree(x_folder, ignore_errors=True)
    x_folder.mkdir()
    tar_x = timed(f"tar -xf {work / 'p.tar'} -C {x_folder}")

    watch = StateWatch(state_port)
    watch.start()
    time.sleep(0.2)
    set_s, header, _ = ask(command_port, set_request)
    time.sleep(0.2)
    watch.stop.set()
    watch.join()
    assert 'ReplyOk' in header, header
    print(f"  Project_Set {set_s:.3f} s   bare transfer {bare:.3f} s + tar -x {tar_x:.3f} s"
          f"   ratio {set_s / (bare + tar_x):.2f}")
    print(f"  Device_StateGet on 32005 meanwhile: {watch.count} answered, longest {watch.longest * 1000:.0f} ms")

    save_s, header, _ = ask(command_port, request("Project_Save", FILE="bench.q_p"))
    assert 'ReplyOk' in header, header
    tar_c = timed(f"tar -cf {work / 'c.tar'} -C {x_folder} .")
    tar_c_sync = timed(f"tar -cf {work / 'c.tar'} -C {x_folder} . && sync -d {work / 'c.tar'}")
    print(f"  Project_Save {save_s:.3f} s   tar -c {tar_c:.3f} s   ratio {save_s / tar_c:.2f}"
          f"   (tar -c + fsync {tar_c_sync:.3f} s: ratio {save_s / tar_c_sync:.2f})")

    load_s, header, _ = ask(command_port, request("Project_Load", FILE="bench.q_p"))
    while 'Project_Changed' in header:
        header, _ = read_reply(command_port)
    assert 'ReplyOk' in header, header
    saved = dev.media / "card" / "projects" / "bench.q_p"
    shutil.rmtree(x_folder)
    x_folder.mkdir()
    tar_x2 = timed(f"tar -xf {saved} -C {x_folder}")
    print(f"  Project_Load {load_s:.3f} s   tar -x {tar_x2:.3f} s   ratio {load_s / tar_x2:.2f}")
    shutil.rmtree(x_folder)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.environ.get("OMBREL_BUILD", str(REPO / "build")))
    parser.add_argument("--cases", default="5000x4000,200x130000")
    parser.add_argument("--repeat", type=int, default=1, help="runs of each case, one after the other")
    args = parser.parse_args()
    enter_namespace()
    os.environ["OMBREL_BUILD"] = str(Path(args.build).resolve())
    sys.path.insert(0, str(REPO / "tests"))
    from sandbox import Sandbox  # noqa: E402  (needs OMBREL_BUILD first)

    bare = subprocess.Popen([sys.executable, str(REPO / "bench" / "bare_peer.py")],
                            stdout=subprocess.PIPE, text=True)
    bare_port = int(bare.stdout.readline().split()[0])
    try:
        with Sandbox(["-ip", "127.0.0.1", "-netmask", "255.0.0.0"]) as dev:
            dev.wait_for(r"TCP listening on \(127\.0\.0\.1:32001\)")
            dev.wait_for(r"TCP listening on \(127\.0\.0\.1:32005\)")
            command_port = dev.connect(32001)
            state_port = dev.connect(32005)
            for s in (command_port, state_port):
                s.settimeout(120)
                s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            _, header, _ = ask(command_port, request("Project_Save", FILE="base.q_p"))
            assert 'ReplyOk' in header, header
            base = (dev.media / "card" / "projects" / "base.q_p").read_bytes()
            # The floor works on the same file system as the device's folders.
            work = Path(tempfile.mkdtemp(dir=dev.root, prefix="floor-"))
            for case in args.cases.split(","):
                members, size = (int(v) for v in case.split("x"))
                for _ in range(args.repeat):
                    run_case(dev, command_port, state_port, bare_port, base, members, size, work)
            command_port.close()
            state_port.close()
            dev.stop()
    finally:
        bare.terminate()
        bare.wait()


if __name__ == "__main__":
    main()
