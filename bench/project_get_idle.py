#!/usr/bin/env python3
"""Project_Get of the default tree on an idle device against Project_GetNode,
both through the real command port of `core` in the same run.

Starts the real program in its sandbox (tests/sandbox.py) on its defaults (the
default tree, no sensor script: nothing runs the tree) and asks, one request at
a time, --count Project_Get and --count Project_GetNode of the run counter,
interleaved, so that both meet the same load of the machine. Prints the median
and 99th percentile of each and the medians' difference and ratio: a read that
has nothing to wait for should cost the get its serialisation, no sleep.

    python3 bench/project_get_idle.py [--build build] [--count 200]

It puts itself into a user and network namespace of its own first. Compare only
the figures of one run.
"""
import argparse
import json
import os
import socket
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent

from tcp_roundtrip import WARM_UP, enter_namespace, read_reply, summary  # noqa: E402

GET = b'<TAVO DIR="Request" CMD="Project_Get"/>'
GET_NODE = b'<TAVO DIR="Request" CMD="Project_GetNode" PATH="Module Application.Run Counter"/>'


def one(sock, request):
    start = time.perf_counter()
    sock.sendall(request)
    reply = read_reply(sock)
    elapsed = (time.perf_counter() - start) * 1000
    assert b'DIR="ReplyOk"' in reply[:200], reply[:200]
    return elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.environ.get("OMBREL_BUILD", str(REPO / "build")))
    parser.add_argument("--count", type=int, default=200)
    args = parser.parse_args()
    enter_namespace()
    os.environ["OMBREL_BUILD"] = str(Path(args.build).resolve())
    os.environ.pop("OMBREL_SENSOR_SCRIPT", None)
    sys.path.insert(0, str(REPO / "tests"))
    from sandbox import Sandbox  # noqa: E402  (needs OMBREL_BUILD first)

    with Sandbox(["-ip", "127.0.0.1", "-netmask", "255.0.0.0"]) as dev:
        dev.wait_for(r"TCP listening on \(127\.0\.0\.1:32001\)")
        dev.wait_for(r"Binding status socket to")
        time.sleep(1)
        sock = dev.connect(32001)
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        gets, nodes = [], []
        for i in range(args.count + WARM_UP):
            get, node = one(sock, GET), one(sock, GET_NODE)
            if i >= WARM_UP:
                gets.append(get)
                nodes.append(node)
        sock.close()
        dev.stop()
    get, node = summary(gets), summary(nodes)
    print(json.dumps({
        "project_get": get,
        "project_get_node": node,
        "p50_difference_ms": round(get["p50_ms"] - node["p50_ms"], 3),
        "p50_ratio": round(get["p50_ms"] / node["p50_ms"], 2),
    }, indent=2))


if __name__ == "__main__":
    main()
