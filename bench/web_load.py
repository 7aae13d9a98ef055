#!/usr/bin/env python3
"""Load on the web server of `core`: wrk on a status page and on the
visualization endpoint while a TCP client sends commands.

Starts the real program in its sandbox (tests/sandbox.py) and runs wrk (Debian
`wrk`) inside the device's network namespace:
  - --connections in all, for --seconds: four fifths GET /device_name.info, one
    fifth POST an Echo request to /visualization.data;
  - beside it, one TCP client on 32001 sending Project_GetName one after the
    other, counting answers and failures;
  - then the floor: the same status-page connections on a static file of www/,
    which the server library answers with none of the program's code, and the
    ratio of the two rates;
  - the resident memory (VmRSS) of the process after a warm-up run of the same
    load (--warmup seconds) and again at the end.

    python3 bench/web_load.py [--build build] [--connections 50] [--seconds 20] [--warmup 5]

It puts itself into a user and network namespace of its own first, so no packet
leaves the machine. The figures depend on the machine's load; the memory growth
and the error counts are what to compare.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPO / "bench"))
from tcp_roundtrip import enter_namespace  # noqa: E402

GET_NAME = b'<TAVO DIR="Request" CMD="Project_GetName"/>'


def rss_kib(pid):
    status = Path(f"/proc/{pid}/status").read_text()
    return int(re.search(r"VmRSS:\s+(\d+)", status).group(1))


def wrk(dev, url, connections, seconds, script=None):
    cmd = ["nsenter", "-t", str(dev.pid), "-U", "-n", "--preserve-credentials", "wrk",
           "-t", str(min(4, connections)), "-c", str(connections), "-d", f"{seconds}s",
           "--timeout", "10s", "--latency"]
    if script:
        cmd += ["-s", script]
    return subprocess.Popen(cmd + [url], stdout=subprocess.PIPE, text=True)


def summary(text):
    out = {}
    m = re.search(r"(\d+) requests in", text)
    out["requests"] = int(m.group(1)) if m else 0
    m = re.search(r"Requests/sec:\s+([\d.]+)", text)
    out["per_s"] = float(m.group(1)) if m else 0.0
    m = re.search(r"Non-2xx or 3xx responses: (\d+)", text)
    out["non_2xx"] = int(m.group(1)) if m else 0
    m = re.search(r"Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)", text)
    out["socket_errors"] = tuple(int(x) for x in m.groups()) if m else (0, 0, 0, 0)
    for p in ("50", "99"):
        m = re.search(rf"\s{p}%\s+([\d.]+\w+)", text)
        out["p" + p] = m.group(1) if m else "?"
    return out


def echo_script(folder):
    """A wrk script that posts one Echo request."""
    sys.path.insert(0, str(REPO / "tests" / "web"))
    from vis_client import request  # noqa: E402
    body = "".join(f"\\{b}" for b in request("Echo", text="load"))
    path = Path(folder) / "echo.lua"
    path.write_text(f'wrk.method = "POST"\nwrk.body = "{body}"\n'
                    'wrk.headers["Content-Type"] = "application/octet-stream"\n')
    return str(path)


def tcp_commands(dev, stop, counts):
    sys.path.insert(0, str(REPO / "tests" / "TCP"))
    from tavo_client import connect  # noqa: E402
    peer = connect(dev, 32001)
    while not stop.is_set():
        reply = peer.ask(GET_NAME, 5.0)
        counts["ok" if reply and b'DIR="ReplyOk"' in reply else "failed"] += 1
    peer.close()


def load(dev, connections, seconds, script):
    status_conns = max(1, connections * 4 // 5)
    runs = [wrk(dev, "http://127.0.0.1:8080/device_name.info", status_conns, seconds),
            wrk(dev, "http://127.0.0.1:8080/visualization.data", connections - status_conns, seconds,
                script)]
    return [summary(r.communicate(timeout=seconds + 60)[0]) for r in runs]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.environ.get("OMBREL_BUILD", str(REPO / "build")))
    parser.add_argument("--connections", type=int, default=50)
    parser.add_argument("--seconds", type=int, default=20)
    parser.add_argument("--warmup", type=int, default=5)
    args = parser.parse_args()
    enter_namespace()
    os.environ["OMBREL_BUILD"] = str(Path(args.build).resolve())
    sys.path.insert(0, str(REPO / "tests"))
    from sandbox import Sandbox  # noqa: E402  (needs OMBREL_BUILD first)

    with tempfile.TemporaryDirectory() as tmp, \
            Sandbox(["-ip", "127.0.0.1", "-netmask", "255.0.0.0"]) as dev:
        dev.wait_for(r"\[E_THREAD_WEBSERVER\]: Thread started")
        dev.connect(8080).close()
        dev.wait_for(r"TCP listening on \(127\.0\.0\.1:32001\)")
        script = echo_script(tmp)
        start_rss = rss_kib(dev.pid)
        load(dev, args.connections, args.warmup, script)
        warm_rss = rss_kib(dev.pid)

        stop, counts = threading.Event(), {"ok": 0, "failed": 0}
        client = threading.Thread(target=tcp_commands, args=(dev, stop, counts))
        client.start()
        status, echo = load(dev, args.connections, args.seconds, script)
        stop.set()
        client.join(30)
        end_rss = rss_kib(dev.pid)
        floor = summary(wrk(dev, "http://127.0.0.1:8080/site.css", max(1, args.connections * 4 // 5),
                            args.seconds).communicate(timeout=args.seconds + 60)[0])
        alive = dev.proc.poll() is None
        dev.stop()

    print(f"web load: {args.connections} connections, {args.seconds} s (warm-up {args.warmup} s)")
    for name, s in (("status page  GET /device_name.info", status),
                    ("visualization POST Echo", echo)):
        print(f"  {name}: {s['requests']} requests, {s['per_s']:.0f}/s, p50 {s['p50']}, "
              f"p99 {s['p99']}, non-2xx {s['non_2xx']}, socket errors (c/r/w/t) {s['socket_errors']}")
    print(f"  floor, GET /site.css alone on as many connections: {floor['requests']} requests, "
          f"{floor['per_s']:.0f}/s, p50 {floor['p50']}, non-2xx {floor['non_2xx']}; "
          f"ratio status page / floor {status['per_s'] / max(floor['per_s'], 1e-9):.2f}")
    print(f"  TCP Project_GetName during the load: {counts['ok']} answered, {counts['failed']} failed")
    print(f"  VmRSS: start {start_rss} KiB, after warm-up {warm_rss} KiB, end {end_rss} KiB "
          f"(growth after warm-up {end_rss - warm_rss:+d} KiB)")
    print(f"  process alive at the end: {alive}")


if __name__ == "__main__":
    main()
