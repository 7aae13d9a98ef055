#!/usr/bin/env python3
"""Projects of large trees through the real command port of `core`: time and
resident memory against the tree's size, in one run.

Starts the real program in its sandbox (tests/sandbox.py). The project is the
device's own (saved with Project_Save) with its "content/tree.xml" grown:
N integer nodes as siblings below the root module, or a chain of N nodes each
the child of the one before. For each tree:
  - Project_Set of the project and Project_Get of the running tree, each from
    its first byte to the whole reply, and VmRSS of the device after each;
  - the ratios of the largest case of each kind to the smallest (linear: the
    ratio of their node counts);
  - Project_CreateDefaultTree afterwards, and VmRSS against the figure before
    the large trees (memory given back);
  - for the widest tree, VmRSS and VmHWM against 4 times its tree.xml plus the
    start-up figure.

    python3 bench/tree_transfer.py [--build build] [--wide 20000,200000,500000] [--deep 99,999]
                                   [--mixed SECONDS]

A chain may be at most the device's depth bound (TreeDepth.h) less the root
node: the default chains are a tenth of that and all of it.

--mixed runs, after the trees, rounds of Project_Set (5,000 siblings),
Project_Get, Project_Save, Project_Load, three web pages and ten
Device_StateGet for that long, and prints VmRSS against the figure after the
first two rounds.

It puts itself into a user and network namespace of its own first. Compare
only the figures of one run.
"""
import argparse
import io
import os
import re
import sys
import tarfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(Path(__file__).resolve().parent))
from tcp_roundtrip import device_command_port, read_reply  # noqa: E402

TREE = "content/tree.xml"
# The longest chain below the root node that the device loads.
LONGEST_CHAIN = int(re.search(r"kMaxLevels = (\d+);",
                              (REPO / "platform/idata/TreeDepth.h").read_text()).group(1)) - 1


def request(cmd, data=b"", **attributes):
    text = "".join(f' {k}="{v}"' for k, v in attributes.items())
    if data:
        text += f' DATALEN="{len(data)}"'
    return f'<TAVO DIR="Request" CMD="{cmd}"{text}/>'.encode() + data


def ask(sock, data):
    start = time.perf_counter()
    sock.sendall(data)
    while True:
        reply = read_reply(sock)
        end = reply.find(b"/>") + 2
        header = reply[:end].decode(errors="replace")
        if "Project_Changed" not in header or "Reply" in header:
            return time.perf_counter() - start, header, reply[end:]


def grown_tree(xml, count, deep):
    """tree.xml with `count` nodes added below the root module."""
    end = xml.rindex(b"</node></tree>")
    if deep:
        nodes = b"".join(b'<node class="IDataBasicInt" name="c%d" io="0" value="%d">' % (i, i)
                         for i in range(count)) + b"</node>" * count
    else:
        nodes = b"".join(b'<node class="IDataBasicInt" name="n%d" io="0" value="%d"/>' % (i, i)
                         for i in range(count))
    return xml[:end] + nodes + xml[end:]


def project_with(base, tree):
    out = io.BytesIO()
    with tarfile.open(fileobj=io.BytesIO(base)) as src, tarfile.open(fileobj=out, mode="w",
                                                                    format=tarfile.USTAR_FORMAT) as dst:
        for member in src:
            if member.name == TREE:
                info = tarfile.TarInfo(TREE)
                info.size = len(tree)
                info.mtime = member.mtime
                dst.addfile(info, io.BytesIO(tree))
            else:
                dst.addfile(member, src.extractfile(member) if member.isfile() else None)
    return out.getvalue()


def memory(pid):
    """VmRSS and VmHWM of the process, in MiB."""
    fields = {}
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        key, _, value = line.partition(":")
        if key in ("VmRSS", "VmHWM"):
            fields[key] = int(value.split()[0]) / 1024
    return fields["VmRSS"], fields["VmHWM"]


def web_get(dev):
    with dev.connect(8080) as s:
        s.sendall(b"GET /index.htm HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n")
        while s.recv(65536):
            pass


def mixed_round(dev, sock, project):
    for data in (request("Project_Set", project), request("Project_Get"),
                 request("Project_Save", FILE="mix.q_p"), request("Project_Load", FILE="mix.q_p")):
        _, header, _ = ask(sock, data)
        assert "ReplyOk" in header, header
    for _ in range(3):
        web_get(dev)
    for _ in range(10):
        _, header, _ = ask(sock, request("Device_StateGet"))
        assert "ReplyOk" in header, header


def mixed(dev, sock, base, xml, seconds):
    project = project_with(base, grown_tree(xml, 5000, False))
    for _ in range(2):
        mixed_round(dev, sock, project)
    time.sleep(2.5)
    first, _ = memory(dev.pid)
    rounds = 0
    start = time.monotonic()
    while time.monotonic() - start < seconds:
        mixed_round(dev, sock, project)
        rounds += 1
    time.sleep(2.5)
    last, _ = memory(dev.pid)
    print(f"mixed load: {rounds} rounds in {time.monotonic() - start:.0f} s; VmRSS {first:.1f} MiB after the"
          f" first two, {last:.1f} MiB at the end ({last - first:+.1f} MiB)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.environ.get("OMBREL_BUILD", str(REPO / "build")))
    parser.add_argument("--wide", default="20000,200000,500000")
    parser.add_argument("--deep", default=f"{LONGEST_CHAIN // 10},{LONGEST_CHAIN}")
    parser.add_argument("--mixed", type=float, default=0, help="seconds of mixed load after the trees")
    args = parser.parse_args()
    if any(int(n) > LONGEST_CHAIN for n in args.deep.split(",") if n):
        parser.error(f"--deep: the device loads chains of at most {LONGEST_CHAIN} nodes")
    with device_command_port(args.build) as (dev, sock):
        _, header, _ = ask(sock, request("Project_Save", FILE="base.q_p"))
        assert "ReplyOk" in header, header
        base = (dev.media / "card" / "projects" / "base.q_p").read_bytes()
        with tarfile.open(fileobj=io.BytesIO(base)) as src:
            xml = src.extractfile(TREE).read()
        time.sleep(1)
        start_rss, _ = memory(dev.pid)
        print(f"start-up: VmRSS {start_rss:.1f} MiB")
        results = {}
        cases = [(int(n), False) for n in args.wide.split(",") if n] + \
                [(int(n), True) for n in args.deep.split(",") if n]
        for count, deep in cases:
            tree = grown_tree(xml, count, deep)
            project = project_with(base, tree)
            set_s, header, _ = ask(sock, request("Project_Set", project))
            assert "ReplyOk" in header, header
            set_rss, _ = memory(dev.pid)
            get_s, header, body = ask(sock, request("Project_Get"))
            assert "ReplyOk" in header, header
            time.sleep(2.5)
            get_rss, hwm = memory(dev.pid)
            kind = "chain" if deep else "siblings"
            results[(kind, count)] = (set_s, get_s)
            print(f"{count:>7} {kind:<8} tree.xml {len(tree) / 1e6:6.1f} MB: Project_Set {set_s:7.3f} s"
                  f" (VmRSS {set_rss:6.1f} MiB)  Project_Get {get_s:7.3f} s, {len(body) / 1e6:.1f} MB"
                  f" (VmRSS {get_rss:6.1f} MiB, VmHWM {hwm:6.1f} MiB)")
            if not deep and count == max(int(n) for n in args.wide.split(",")):
                bound = 4 * len(tree) / 2**20 + start_rss
                print(f"        widest: VmRSS {get_rss:.1f} MiB against 4 x tree.xml + start-up"
                      f" = {bound:.1f} MiB: {'within' if get_rss < bound else 'ABOVE'}"
                      f" (peak VmHWM {hwm:.1f} MiB)")
            _, header, _ = ask(sock, request("Project_CreateDefaultTree"))
            assert "ReplyOk" in header, header
            # The main loop hands free heap back once a second.
            time.sleep(2.5)
            after, _ = memory(dev.pid)
            print(f"        after Project_CreateDefaultTree: VmRSS {after:.1f} MiB"
                  f" ({after - start_rss:+.1f} MiB against start-up)")
        for kind in ("siblings", "chain"):
            counts = sorted(c for k, c in results if k == kind)
            if len(counts) < 2:
                continue
            small, large = counts[0], counts[1]
            (s1, g1), (s2, g2) = results[(kind, small)], results[(kind, large)]
            print(f"ratio {large}/{small} {kind} (linear: {large / small:.0f}): Project_Set {s2 / s1:.1f},"
                  f" Project_Get {g2 / g1:.1f}")
        if args.mixed > 0:
            dev.wait_for(r"\[E_THREAD_WEBSERVER\]: Thread started")
            mixed(dev, sock, base, xml, args.mixed)
        dev.stop()


if __name__ == "__main__":
    main()
