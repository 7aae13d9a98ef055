#!/usr/bin/env python3
"""Removing a replaced project's working folder, beside `rm -rf` of the same
folder, and what the commands after the replacing Project_Set wait.

Starts the real program in its sandbox (tests/sandbox.py). The big project is
the device's own (saved with Project_Save) plus N members of S bytes
("cam/<n>.bmp", as a recording's records). For each case and each command C
of Project_Get and Project_CreateDefaultTree:
  - Project_Set of the device's own project, a pause, then C alone: C's time
    with nothing pending (the floor of C);
  - Project_Set of the device's own project, which replaces the big one, and
    C at once: C's time while the big folder goes, against the floor;
  - the removal: from the set's reply until the process's work folder
    ($TMPDIR/ombrel-projects.*) holds nothing but the open project's folder;
  - `rm -rf` of the same members extracted by `tar -x` into a folder of the
    same file system, just before;
and Project_CreateDefaultTree replacing the big project itself.

    python3 bench/project_removal.py [--build build] [--cases 10000x1024,20000x1024] [--repeat 1]

It puts itself into a user and network namespace of its own first. Compare only
the ratios of one run: the removal's time is the disk's, and moves with
whatever else writes to it.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(Path(__file__).resolve().parent))
from project_transfer import project_archive, request, timed  # noqa: E402
from tcp_roundtrip import device_command_port, read_reply  # noqa: E402

COMMANDS = ("Project_Get", "Project_CreateDefaultTree")


def ask_ok(sock, data):
    """Time of one request to its reply, past the Project_Changed notices."""
    start = time.perf_counter()
    sock.sendall(data)
    while True:
        reply = bytes(read_reply(sock))
        if b'CMD="Project_Changed"' not in reply[:200]:
            break
    assert b"ReplyOk" in reply[:300], reply[:300]
    return time.perf_counter() - start


def work_entries(dev):
    """The entries of the process's own folders below its TMPDIR."""
    return [e for folder in dev.tmp.glob("ombrel-projects.*") for e in folder.iterdir()]


def wait_removed(dev, since, bound=600.0):
    """Seconds from `since` until only the open project's folder is left."""
    while len(work_entries(dev)) > 1:
        if time.perf_counter() - since > bound:
            raise RuntimeError("the replaced folder was not removed")
        time.sleep(0.002)
    return time.perf_counter() - since


def rm_floor(work, archive):
    folder = work / "x"
    folder.mkdir()
    subprocess.run(["tar", "-xf", str(archive), "-C", str(folder)], check=True)
    return timed(f"rm -rf {folder}")


def run_case(dev, sock, base, members, size, work):
    archive = project_archive(base, members, size)
    (work / "p.tar").write_bytes(archive)
    big, small = request("Project_Set", archive), request("Project_Set", base)
    print(f"{members} members of {size} bytes ({len(archive) / 1e6:.1f} MB archive):")
    for cmd in COMMANDS:
        ask_ok(sock, small)
        wait_removed(dev, time.perf_counter())
        alone = ask_ok(sock, request(cmd))
        ask_ok(sock, big)
        wait_removed(dev, time.perf_counter())
        floor = rm_floor(work, work / "p.tar")
        ask_ok(sock, small)
        replied = time.perf_counter()
        pending = len(work_entries(dev)) > 1
        after = ask_ok(sock, request(cmd))
        removal = wait_removed(dev, replied)
        print(f"  {cmd} after the replacing set {after:.3f} s, alone {alone:.3f} s: "
              f"ratio {after / alone:.2f}{'' if pending else ' (the folder was already gone)'}")
        print(f"  removal {removal:.3f} s   rm -rf {floor:.3f} s   ratio {removal / floor:.2f}")
    # The default tree replacing the big project itself.
    ask_ok(sock, big)
    wait_removed(dev, time.perf_counter())
    replacing = ask_ok(sock, request("Project_CreateDefaultTree"))
    wait_removed(dev, time.perf_counter())
    print(f"  Project_CreateDefaultTree replacing it {replacing:.3f} s")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.environ.get("OMBREL_BUILD", str(REPO / "build")))
    parser.add_argument("--cases", default="10000x1024,20000x1024")
    parser.add_argument("--repeat", type=int, default=1, help="runs of each case, one after the other")
    args = parser.parse_args()
    with device_command_port(args.build) as (dev, sock):
        ask_ok(sock, request("Project_Save", FILE="base.q_p"))
        base = (dev.media / "card" / "projects" / "base.q_p").read_bytes()
        # The floor works on the same file system as the device's folders.
        work = Path(tempfile.mkdtemp(dir=dev.root, prefix="floor-"))
        for case in args.cases.split(","):
            members, size = (int(v) for v in case.split("x"))
            for _ in range(args.repeat):
                run_case(dev, sock, base, members, size, work)
        shutil.rmtree(work)
        dev.stop()


if __name__ == "__main__":
    main()
