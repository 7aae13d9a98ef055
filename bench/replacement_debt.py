#!/usr/bin/env python3
"""What replacing projects as fast as a client can leaves to remove, and what it
costs the next start.

Starts the real program in its sandbox (tests/sandbox.py), sets a project of N
members ("cam/<n>.bmp" of S bytes beside the device's own project) over and over
for the given time, each set replacing the one before, and samples once a second
the folders waiting for removal (`*.removing` in the process's own folder below
its TMPDIR) and how many replacements removed their folder on the command thread
because the queue was full. Then it kills the device (SIGKILL) in the middle of a
set, plants --left more folders of as many members in what it left (the debt a
queue without a bound built in such a run), starts it again on the same root and
times its start until a Project_Get on 32001 is answered, and times until what
the killed run left is gone; once that start stopped cleanly, it starts a third
time on the same root, with nothing left, for the floor.

    python3 bench/replacement_debt.py [--build build] [--seconds 300] [--members 5000] [--size 1024] [--left 100]

It puts itself into a user and network namespace of its own first.
"""
import argparse
import os
import signal
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(Path(__file__).resolve().parent))
from project_removal import ask_ok  # noqa: E402
from project_transfer import project_archive, request  # noqa: E402
from tcp_roundtrip import enter_namespace  # noqa: E402

ARGS = ["-ip", "127.0.0.1", "-netmask", "255.0.0.0"]


def waiting(dev):
    return sum(1 for own in dev.tmp.glob("ombrel-projects.*") for e in own.iterdir() if e.name.endswith(".removing"))


def timed_start(Sandbox, root):
    """A started device on `root`, and the seconds until its first answer on 32001."""
    start = time.perf_counter()
    dev = Sandbox(ARGS, root=root).__enter__()
    sock = dev.connect(32001, timeout=600)
    sock.settimeout(600)
    ask_ok(sock, request("Project_Get"))
    return dev, sock, time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.environ.get("OMBREL_BUILD", str(REPO / "build")))
    parser.add_argument("--seconds", type=float, default=300)
    parser.add_argument("--members", type=int, default=5000)
    parser.add_argument("--size", type=int, default=1024)
    parser.add_argument("--left", type=int, default=100,
                        help="folders of as many members planted beside what the killed run left")
    args = parser.parse_args()
    enter_namespace()
    os.environ["OMBREL_BUILD"] = str(Path(args.build).resolve())
    sys.path.insert(0, str(REPO / "tests"))
    from sandbox import Sandbox  # noqa: E402  (needs OMBREL_BUILD first)

    with tempfile.TemporaryDirectory(prefix="ombrel-debt-") as top:
        root = Path(top) / "root"
        root.mkdir()
        dev, sock, _ = timed_start(Sandbox, root)
        ask_ok(sock, request("Project_Save", FILE="base.q_p"))
        base = (dev.media / "card" / "projects" / "base.q_p").read_bytes()
        big = request("Project_Set", project_archive(base, args.members, args.size))
        print(f"{args.members} members of {args.size} bytes, {len(big) / 1e6:.1f} MB a set, "
              f"for {args.seconds:.0f} s:")
        start = time.perf_counter()
        sets, deepest, next_sample = 0, 0, start
        while time.perf_counter() - start < args.seconds:
            ask_ok(sock, big)
            sets += 1
            depth = waiting(dev)
            deepest = max(deepest, depth)
            now = time.perf_counter()
            if now >= next_sample:
                at_once = dev.output().count("at once:")
                print(f"  {now - start:6.1f} s  sets {sets:5d}  waiting {depth:2d}  removed by the set itself {at_once}")
                next_sample += 1.0
        print(f"  {sets} sets, {sets / (time.perf_counter() - start):.1f} a second; at most {deepest} folders waited")
        # Killed with a set on its way, as a device loses its power.
        sock.sendall(big)
        time.sleep(0.05)
        left = waiting(dev)
        dev.stop(signal.SIGKILL)
        sock.close()
        dev.__exit__(None, None, None)
        # And the debt a queue without a bound left in the same time, planted.
        [killed] = dev.tmp.glob("ombrel-projects.*")
        for i in range(args.left):
            folder = killed / f"{i:06d}-left.removing" / "cam"
            folder.mkdir(parents=True)
            for j in range(args.members):
                os.close(os.open(folder / f"{j:010d}.bmp", os.O_CREAT | os.O_WRONLY, 0o600))
        left += args.left

        again, sock, after_kill = timed_start(Sandbox, root)
        begun = time.perf_counter()
        while waiting(again) > 0:
            time.sleep(0.01)
        gone = time.perf_counter() - begun
        sock.close()
        again.stop(timeout=60)
        again.__exit__(None, None, None)
        # The same root, stopped cleanly: what a start costs with nothing left.
        fresh, sock, clean = timed_start(Sandbox, root)
        sock.close()
        fresh.stop(timeout=60)
        fresh.__exit__(None, None, None)
        print(f"next start after a kill with {left} folders waiting: first answer {after_kill:.3f} s, "
              f"beside {clean:.3f} s with nothing left: ratio {after_kill / clean:.2f}")
        print(f"  what the killed run left was gone {gone:.3f} s after that answer")


if __name__ == "__main__":
    main()
