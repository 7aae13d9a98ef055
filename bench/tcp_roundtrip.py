#!/usr/bin/env python3
"""Round trip, idle CPU and memory of the protocol endpoints of a running `core`.

Starts the real program in its sandbox (tests/sandbox.py), then measures
  - the round trip of a request that the command thread answers (an unknown
    command: TCP command port 32001, read-only port 32005, UDP 32003 -> 32004),
    median and 99th percentile over --count requests, one at a time;
  - the process's CPU share while idle over --idle seconds (from /proc/<pid>/stat);
  - its resident memory (VmRSS).

    python3 bench/tcp_roundtrip.py [--build build] [--count 500] [--idle 10]

It puts itself into a user and network namespace of its own first, so no packet
leaves the machine.
"""
import argparse
import json
import os
import socket
import statistics
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
MARK = "OMBREL_BENCH_IN_NETNS"
REQUEST = b'<TAVO DIR="Request" CMD="No_Such_Cmd"/>'


def reexec_in_namespace():
    os.environ[MARK] = "1"
    cmd = ["unshare", "--user", "--map-root-user", "--net", "--fork", "bash", "-c",
           'ip link set lo up && exec "$0" "$@"', sys.executable, *sys.argv]
    os.execvp(cmd[0], cmd)


def read_reply(sock):
    data = b""
    while b"/>" not in data:
        chunk = sock.recv(4096)
        if not chunk:
            raise RuntimeError("connection closed")
        data += chunk
    return data


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def tcp_round_trips(dev, port, count):
    sock = dev.connect(port)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    times = []
    for i in range(count + 20):
        start = time.perf_counter()
        sock.sendall(REQUEST)
        read_reply(sock)
        if i >= 20:  # warm-up left out
            times.append((time.perf_counter() - start) * 1000)
    sock.close()
    return times


def udp_round_trips(dev, count):
    replies = dev.socket(type=socket.SOCK_DGRAM)
    replies.bind(("0.0.0.0", 32004))
    replies.settimeout(2)
    sender = dev.socket(type=socket.SOCK_DGRAM)
    sender.bind(("127.0.0.1", 0))
    times = []
    for i in range(count + 20):
        start = time.perf_counter()
        sender.sendto(REQUEST, ("127.0.0.1", 32003))
        replies.recvfrom(4096)
        if i >= 20:
            times.append((time.perf_counter() - start) * 1000)
    replies.close()
    sender.close()
    return times


def cpu_seconds(pid):
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")  # utime + stime


def rss_kib(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.environ.get("OMBREL_BUILD", str(REPO / "build")))
    parser.add_argument("--count", type=int, default=500)
    parser.add_argument("--idle", type=float, default=10.0)
    args = parser.parse_args()
    if os.environ.get(MARK) != "1":
        reexec_in_namespace()

    os.environ["OMBREL_BUILD"] = str(Path(args.build).resolve())
    sys.path.insert(0, str(REPO / "tests"))
    from sandbox import Sandbox  # noqa: E402  (needs OMBREL_BUILD first)

    with Sandbox(["-ip", "127.0.0.1", "-netmask", "255.0.0.0"]) as dev:
        dev.wait_for(r"TCP listening on \(127\.0\.0\.1:32001\)")
        dev.wait_for(r"Binding status socket to")
        time.sleep(1)
        results = {}
        for name, times in (("tcp_32001", tcp_round_trips(dev, 32001, args.count)),
                            ("tcp_32005", tcp_round_trips(dev, 32005, args.count)),
                            ("udp_32003", udp_round_trips(dev, args.count))):
            results[name] = {"median_ms": round(statistics.median(times), 2),
                             "p99_ms": round(percentile(times, 99), 2),
                             "count": len(times)}
        time.sleep(1)
        before, start = cpu_seconds(dev.pid), time.monotonic()
        time.sleep(args.idle)
        used, elapsed = cpu_seconds(dev.pid) - before, time.monotonic() - start
        results["idle_cpu_percent"] = round(100 * used / elapsed, 2)
        results["idle_seconds"] = round(elapsed, 1)
        results["rss_kib"] = rss_kib(dev.pid)
        dev.stop()

    for name in ("tcp_32001", "tcp_32005", "udp_32003"):
        r = results[name]
        print(f"{name}: round trip median {r['median_ms']} ms, p99 {r['p99_ms']} ms ({r['count']} requests)")
    print(f"idle CPU: {results['idle_cpu_percent']} % of one core over {results['idle_seconds']} s")
    print(f"resident memory: {results['rss_kib']} KiB")
    print(json.dumps(results))


if __name__ == "__main__":
    main()
