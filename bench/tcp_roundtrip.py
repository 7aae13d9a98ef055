#!/usr/bin/env python3
"""Round trip, idle cost and bulk transfer of the protocol endpoints of `core`,
each against a bare loopback peer measured in the same run.

Starts the real program in its sandbox (tests/sandbox.py) and, beside it, a bare
echo peer (a small server in a process of its own, bench/bare_peer.py). Measures
  - the round trip of a request answered by the command thread (an unknown
    command) on TCP 32001, TCP 32005 and UDP 32003 -> 32004, and of one that
    crosses to the evaluation side (Device_Trigger, TCP 32001); median and 99th
    percentile over --count requests, one at a time; the same request bounced by
    the bare echo peer over TCP and UDP gives the reference;
  - the whole process's CPU share while idle over --idle seconds and its wakeups
    per second (voluntary and involuntary context switches of all its tasks,
    from /proc/<pid>/task/*/status), with the tasks that wake most;
  - a request with a --bulk MB payload (Project_Set, which carries a project),
    read and answered, against the same bytes sent to the bare peer and
    acknowledged;
  - the resident memory (VmRSS) at the end;
  - with a C client (bench/tcp_rt.c, target tcp_rt) instead of Python, the round
    trip of Device_StateGet (answered by the command thread) and of
    Device_OpticType (answered by the evaluation side) on 32001, against the
    same client and a bare C echo peer; and the system calls of the whole
    process per request (strace -f -c over --syscall-count Device_StateGet
    requests, less what the same time costs idle);
  - paced: --rate Device_StateGet requests a second in all (1 client on 32001,
    5 on 32005, 1 on UDP, each one request at a time, evenly apart; the C
    client of bench/tcp_rt.c) for --paced seconds, against the bare blocking C
    server of the same file (a thread per connection, 6 TCP clients and 1 UDP):
    the CPU time per request of each (the process CPU clock, which counts
    the threads that ended too; core's less its idle CPU of the same time),
    the p50 round trip of each, and core's idle CPU; the servers take turns in
    --rounds rounds, so the machine's load falls on all alike. --only-paced runs
    only this and the idle measure.

    python3 bench/tcp_roundtrip.py [--build build] [--count 500] [--idle 10] [--bulk 20]
                                   [--noscanner] [--c-count 5000] [--syscall-count 10000]
                                   [--rate 200] [--paced 20] [--rounds 3] [--only-paced]

It puts itself into a user and network namespace of its own first, so no packet
leaves the machine. Compare only the ratios of one run: the absolute figures
depend on the machine's load.
"""
import argparse
import contextlib
import json
import os
import re
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
MARK = "OMBREL_BENCH_IN_NETNS"
UNKNOWN = b'<TAVO DIR="Request" CMD="No_Such_Cmd"/>'
TRIGGER = b'<TAVO DIR="Request" CMD="Device_Trigger"/>'
WARM_UP = 20


def enter_namespace():
    """Runs the bench again in a user and network namespace of its own; there, a
    SIGTERM (or the end of the unshare that started it) unwinds the bench like
    Ctrl-C does, so its `with Sandbox` stops the device."""
    if os.environ.get(MARK) == "1":
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
        return
    os.environ[MARK] = "1"
    cmd = ["unshare", "--user", "--map-root-user", "--net", "--fork", "--kill-child=SIGTERM",
           "bash", "-c", 'ip link set lo up && exec "$0" "$@"', sys.executable, *sys.argv]
    os.execvp(cmd[0], cmd)


@contextlib.contextmanager
def device_command_port(build):
    """The default device (on loopback) in its sandbox, inside this bench's own
    namespaces, and a connection to its command port: (device, socket)."""
    enter_namespace()
    os.environ["OMBREL_BUILD"] = str(Path(build).resolve())
    sys.path.insert(0, str(REPO / "tests"))
    from sandbox import Sandbox  # noqa: E402  (needs OMBREL_BUILD first)

    with Sandbox(["-ip", "127.0.0.1", "-netmask", "255.0.0.0"]) as dev:
        dev.wait_for(r"TCP listening on \(127\.0\.0\.1:32001\)")
        sock = dev.connect(32001)
        sock.settimeout(600)
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        try:
            yield dev, sock
        finally:
            sock.close()


def read_reply(sock):
    """One reply: its header and the DATALEN bytes after it."""
    # A bytearray grows in place: appending to bytes would copy the whole
    # reply at each read.
    data = bytearray()
    while b"/>" not in data:
        chunk = sock.recv(65536)
        if not chunk:
            raise RuntimeError("connection closed")
        data += chunk
    header = data[:data.find(b"/>") + 2]
    marker = header.find(b'DATALEN="')
    if marker >= 0:
        total = len(header) + int(header[marker + 9:header.find(b'"', marker + 9)])
        while len(data) < total:
            chunk = sock.recv(1 << 20)
            if not chunk:
                raise RuntimeError("connection closed")
            data += chunk
    return bytes(data)


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def summary(times):
    p50 = statistics.median(times)
    p99 = percentile(times, 99)
    return {"p50_ms": round(p50, 3), "p99_ms": round(p99, 3), "p99_over_p50": round(p99 / p50, 1),
            "count": len(times)}


def timed(count, one):
    times = []
    for i in range(count + WARM_UP):
        start = time.perf_counter()
        one()
        if i >= WARM_UP:
            times.append((time.perf_counter() - start) * 1000)
    return times


def tcp_round_trips(sock, request, count):
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def one():
        sock.sendall(request)
        read_reply(sock)
    times = timed(count, one)
    sock.close()
    return times


def udp_round_trips(sender, receiver, target, count):
    receiver.settimeout(2)

    def one():
        sender.sendto(UNKNOWN, target)
        receiver.recvfrom(65536)
    times = timed(count, one)
    sender.close()
    if receiver is not sender:
        receiver.close()
    return times


def bulk_request(megabytes):
    payload = os.urandom(megabytes * 1000 * 1000)
    header = f'<TAVO DIR="Request" CMD="Project_Set" DATALEN="{len(payload)}"/>'.encode()
    return header + payload


def bulk_transfer(sock, request):
    """Seconds from the first byte sent to the whole reply, and the reply."""
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    start = time.perf_counter()
    sock.sendall(request)
    reply = read_reply(sock)
    elapsed = time.perf_counter() - start
    sock.close()
    return elapsed, reply[:reply.find(b"/>") + 2].decode(errors="replace")


def task_counters(pid):
    """CPU seconds of the process, and context switches by task."""
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    switches = {}
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            text = (task / "status").read_text()
        except OSError:
            continue  # ended meanwhile
        counts = dict(line.split(":\t", 1) for line in text.splitlines() if ":\t" in line)
        switches[task.name] = (counts["Name"].strip(), int(counts["voluntary_ctxt_switches"]) +
                               int(counts["nonvoluntary_ctxt_switches"]))
    return cpu, switches


def idle_cost(pid, seconds):
    cpu0, sw0 = task_counters(pid)
    start = time.monotonic()
    time.sleep(seconds)
    cpu1, sw1 = task_counters(pid)
    elapsed = time.monotonic() - start
    by_task = {tid: (name, (count - sw0.get(tid, (name, 0))[1]) / elapsed) for tid, (name, count) in sw1.items()}
    busiest = sorted(by_task.items(), key=lambda item: -item[1][1])[:6]
    return {"cpu_percent": round(100 * (cpu1 - cpu0) / elapsed, 2),
            "wakeups_per_s": round(sum(rate for _, rate in by_task.values()), 1),
            "tasks": len(by_task),
            "busiest": [f"{tid}:{name} {rate:.1f}/s" for tid, (name, rate) in busiest],
            "seconds": round(elapsed, 1)}


def rss_kib(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def c_round_trips(client, count, request, netns_pid=None, port=None):
    """p50 and p99 (ms) of the C client; inside the device's namespace when given."""
    cmd = [str(client), "client", "127.0.0.1", str(port), str(count), request.decode()]
    if netns_pid:
        cmd = ["nsenter", "-t", str(netns_pid), "-U", "-n", "--preserve-credentials"] + cmd
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout.split()
    return {"p50_ms": float(out[0]), "p99_ms": float(out[1]), "count": count}


def strace_calls(pid, seconds=None, work=None):
    """System calls of the whole process while work() runs (or for seconds)."""
    handle, log = tempfile.mkstemp(prefix="ombrel-strace-", suffix=".txt")
    os.close(handle)
    tracer = subprocess.Popen(["strace", "-f", "-c", "-o", log, "-p", str(pid)],
                              stderr=subprocess.DEVNULL)
    time.sleep(1.0)  # attached to every task
    start = time.monotonic()
    if work:
        work()
    else:
        time.sleep(seconds)
    elapsed = time.monotonic() - start
    tracer.send_signal(signal.SIGINT)
    tracer.wait()
    text = Path(log).read_text()
    os.unlink(log)
    calls = {}
    for line in text.splitlines():
        fields = line.split()
        if len(fields) >= 5 and fields[0][0].isdigit() and fields[-1] != "total":
            calls[fields[-1]] = int(fields[3])
    return sum(calls.values()), calls, elapsed


def cpu_ns(pid):
    """CPU time of the whole process so far (user and kernel), in nanoseconds.

    Its process CPU clock, which keeps the time of threads that have ended: a
    bare server's thread per connection ends when the paced client closes, before
    the second reading, and a sum over /proc/<pid>/task/*/schedstat lost it."""
    return time.clock_gettime_ns(((~pid) << 3) | 2)  # CPUCLOCK_SCHED of process `pid`


def paced_run(client, pid, rate, seconds, endpoints, netns_pid=None):
    """Requests answered, lost, p50 and p99 (ms) and the CPU ns of `pid` meanwhile."""
    state = '<TAVO DIR="Request" CMD="Device_StateGet"/>'
    cmd = [str(client), "paced", "127.0.0.1", str(rate), str(seconds), state, *endpoints]
    if netns_pid:
        cmd = ["nsenter", "-t", str(netns_pid), "-U", "-n", "--preserve-credentials"] + cmd
    before = cpu_ns(pid)
    began = time.monotonic()
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout.split()
    elapsed = time.monotonic() - began
    used = cpu_ns(pid) - before
    return {"count": int(out[0]), "lost": int(out[1]), "p50_ms": float(out[2]), "p99_ms": float(out[3]),
            "cpu_ns": used, "seconds": elapsed}


def idle_cpu_rate(pid, seconds):
    """CPU ns per second of `pid` while nobody asks it anything."""
    before = cpu_ns(pid)
    began = time.monotonic()
    time.sleep(seconds)
    return (cpu_ns(pid) - before) / (time.monotonic() - began)


def merged(runs):
    """The runs of one server as one: counts and CPU summed, the median p50 and p99."""
    out = {key: sum(r[key] for r in runs) for key in ("count", "lost", "cpu_ns", "seconds")}
    for key in ("p50_ms", "p99_ms"):
        out[key] = statistics.median(r[key] for r in runs)
    return out


def paced_comparison(client, dev_pid, rate, seconds, idle_seconds, python_peer, rounds=3):
    """`python_peer`: (pid, tcp port, udp port) of bench/bare_peer.py.

    The servers take turns in `rounds` rounds of seconds/rounds each (the C server,
    bare_peer.py, core's idle, core), so a change in the shared machine's load
    falls on all of them alike."""
    server = subprocess.Popen([str(client), "server"], stdout=subprocess.PIPE, text=True)
    pid, tcp_port, udp_port = python_peer
    turn = seconds / rounds
    runs = {"bare": [], "python": [], "core": []}
    idle_ns = idle_s = 0.0
    try:
        bare_tcp, bare_udp = (int(p) for p in server.stdout.readline().split())
        for _ in range(rounds):
            runs["bare"].append(paced_run(client, server.pid, rate, turn,
                                          [f"t:{bare_tcp}"] * 6 + [f"u:{bare_udp}:0"]))
            runs["python"].append(paced_run(client, pid, rate, turn, [f"t:{tcp_port}"] * 6 + [f"u:{udp_port}:0"]))
            idle_ns += idle_cpu_rate(dev_pid, idle_seconds / rounds) * idle_seconds / rounds
            idle_s += idle_seconds / rounds
            runs["core"].append(paced_run(client, dev_pid, rate, turn,
                                          ["t:32001"] + ["t:32005"] * 5 + ["u:32003:32004"], netns_pid=dev_pid))
    finally:
        server.terminate()
        server.wait()
    bare, python, core = (merged(runs[name]) for name in ("bare", "python", "core"))
    idle = idle_ns / idle_s
    for r in (bare, python, core):
        r["cpu_us_per_request"] = round(r["cpu_ns"] / 1000 / max(1, r["count"]), 1)
    core["cpu_us_per_request_less_idle"] = round(
        (core["cpu_ns"] - idle * core["seconds"]) / 1000 / max(1, core["count"]), 1)
    ratios = {}
    for name, floor in (("c", bare), ("python", python)):
        ratios[name] = {"cpu": round(core["cpu_us_per_request_less_idle"] / floor["cpu_us_per_request"], 2),
                        "p50": round(core["p50_ms"] / floor["p50_ms"], 2)}
    return {"rate": rate, "seconds": seconds, "rounds": rounds, "bare": bare, "python": python, "core": core,
            "core_idle_percent": round(100 * idle / 1e9, 2), "ratios": ratios}


def back_to_back(client, dev_pid, count):
    """p50 of Device_StateGet requests one right after the other: the C echo, 32001, 32005."""
    state = b'<TAVO DIR="Request" CMD="Device_StateGet"/>'
    peer = subprocess.Popen([str(client), "peer"], stdout=subprocess.PIPE, text=True)
    try:
        out = {"c_bare": c_round_trips(client, count, state, port=int(peer.stdout.readline()))}
    finally:
        peer.terminate()
        peer.wait()
    for port in (32001, 32005):
        out[f"c_state_{port}"] = c_round_trips(client, count, state, dev_pid, port)
    return out


def start_bare_peer():
    proc = subprocess.Popen([sys.executable, str(REPO / "bench" / "bare_peer.py")],
                            stdout=subprocess.PIPE, text=True)
    tcp_port, udp_port = (int(p) for p in proc.stdout.readline().split())
    return proc, tcp_port, udp_port


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.environ.get("OMBREL_BUILD", str(REPO / "build")))
    parser.add_argument("--count", type=int, default=500)
    parser.add_argument("--idle", type=float, default=10.0)
    parser.add_argument("--bulk", type=int, default=20, help="payload of the bulk request, MB")
    parser.add_argument("--noscanner", action="store_true", help="start core without devices")
    parser.add_argument("--c-count", type=int, default=5000, help="round trips of the C client")
    parser.add_argument("--syscall-count", type=int, default=10000,
                        help="requests counted with strace (0: none)")
    parser.add_argument("--rate", type=int, default=200, help="paced requests a second, in all")
    parser.add_argument("--paced", type=float, default=20.0, help="seconds of the paced run (0: none)")
    parser.add_argument("--rounds", type=int, default=3, help="turns the paced servers take")
    parser.add_argument("--only-paced", action="store_true", help="only the paced run and the idle figures")
    args = parser.parse_args()
    enter_namespace()

    os.environ["OMBREL_BUILD"] = str(Path(args.build).resolve())
    sys.path.insert(0, str(REPO / "tests"))
    from sandbox import Sandbox  # noqa: E402  (needs OMBREL_BUILD first)

    bare, bare_tcp, bare_udp = start_bare_peer()
    results = {}
    try:
        extra = ["-noscanner"] if args.noscanner else []
        with Sandbox(["-ip", "127.0.0.1", "-netmask", "255.0.0.0"] + extra) as dev:
            dev.wait_for(r"TCP listening on \(127\.0\.0\.1:32001\)")
            dev.wait_for(r"TCP listening on \(127\.0\.0\.1:32005\)")
            dev.wait_for(r"Binding status socket to")
            time.sleep(1)

            def udp_pair():
                receiver = dev.socket(type=socket.SOCK_DGRAM)
                receiver.bind(("0.0.0.0", 32004))
                sender = dev.socket(type=socket.SOCK_DGRAM)
                sender.bind(("127.0.0.1", 0))
                return sender, receiver

            if not args.only_paced:
                bare_udp_sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                results["bare_tcp"] = summary(tcp_round_trips(
                    socket.create_connection(("127.0.0.1", bare_tcp)), UNKNOWN, args.count))
                results["bare_udp"] = summary(udp_round_trips(bare_udp_sock, bare_udp_sock,
                                                              ("127.0.0.1", bare_udp), args.count))
                results["tcp_32001"] = summary(tcp_round_trips(dev.connect(32001), UNKNOWN, args.count))
                results["tcp_32005"] = summary(tcp_round_trips(dev.connect(32005), UNKNOWN, args.count))
                results["udp_32003"] = summary(udp_round_trips(*udp_pair(), ("127.0.0.1", 32003), args.count))
                results["tcp_32001_evaluation"] = summary(tcp_round_trips(dev.connect(32001), TRIGGER, args.count))

                request = bulk_request(args.bulk)
                bare_s, _ = bulk_transfer(socket.create_connection(("127.0.0.1", bare_tcp)), request)
                core_s, reply = bulk_transfer(dev.connect(32001), request)
                results["bulk"] = {"megabytes": args.bulk, "bare_s": round(bare_s, 4), "core_s": round(core_s, 4),
                                   "ratio": round(core_s / bare_s, 1), "reply": reply}

                client = Path(os.environ["OMBREL_BUILD"]) / "tcp_rt"
                peer = subprocess.Popen([str(client), "peer"], stdout=subprocess.PIPE, text=True)
                try:
                    peer_port = int(peer.stdout.readline())
                    state = b'<TAVO DIR="Request" CMD="Device_StateGet"/>'
                    optic = b'<TAVO DIR="Request" CMD="Device_OpticType"/>'
                    results["c_bare"] = c_round_trips(client, args.c_count, state, port=peer_port)
                    results["c_state_32001"] = c_round_trips(client, args.c_count, state, dev.pid, 32001)
                    results["c_optic_32001"] = c_round_trips(client, args.c_count, optic, dev.pid, 32001)
                finally:
                    peer.terminate()
                    peer.wait()
                if args.syscall_count:
                    busy, by_call, elapsed = strace_calls(dev.pid, work=lambda: c_round_trips(
                        client, args.syscall_count, state, dev.pid, 32001))
                    idle, _, _ = strace_calls(dev.pid, seconds=elapsed)
                    top = sorted(by_call.items(), key=lambda item: -item[1])[:8]
                    results["syscalls"] = {"per_request": round((busy - idle) / (args.syscall_count + 20), 1),
                                           "busy": busy, "idle_same_time": idle, "seconds": round(elapsed, 1),
                                           "top": [f"{name} {count}" for name, count in top]}

            if args.paced > 0:
                results["paced"] = paced_comparison(Path(os.environ["OMBREL_BUILD"]) / "tcp_rt", dev.pid,
                                                    args.rate, args.paced, min(args.idle, 5.0),
                                                    (bare.pid, bare_tcp, bare_udp), args.rounds)
            if args.only_paced:
                results["back_to_back"] = back_to_back(Path(os.environ["OMBREL_BUILD"]) / "tcp_rt", dev.pid,
                                                       args.c_count)
            time.sleep(1)
            results["idle"] = idle_cost(dev.pid, args.idle)
            results["rss_kib"] = rss_kib(dev.pid)
            dev.stop()
    finally:
        bare.terminate()
        bare.wait()

    if "paced" in results:
        p = results["paced"]
        c = p["core"]
        print(f"paced {p['rate']} requests/s for {p['seconds']} s in {p['rounds']} turns "
              f"(1 client on 32001, 5 on 32005, 1 on UDP): "
              f"core {c['cpu_us_per_request_less_idle']} µs CPU per request ({c['cpu_us_per_request']} with "
              f"its idle), p50 {c['p50_ms']} ms, p99 {c['p99_ms']} ms, {c['count']} answered, {c['lost']} lost; "
              f"idle {p['core_idle_percent']} % of one core")
        for name, what in (("python", "bare blocking server (bench/bare_peer.py)"),
                           ("c", "bare blocking C server (tcp_rt server)")):
            b, r = p["bare" if name == "c" else name], p["ratios"][name]
            print(f"  against the {what}: {b['cpu_us_per_request']} µs CPU per request, core {r['cpu']}x; "
                  f"p50 {b['p50_ms']} ms, core {r['p50']}x; p99 {b['p99_ms']} ms; lost {b['lost']}")
    if args.only_paced:
        b = results["back_to_back"]
        bare_p50 = b["c_bare"]["p50_ms"]
        for port in (32001, 32005):
            r = b[f"c_state_{port}"]
            print(f"back to back, Device_StateGet on {port}: p50 {r['p50_ms']} ms "
                  f"({r['p50_ms'] / bare_p50:.1f}x the C echo's {bare_p50} ms), p99 {r['p99_ms']} ms")
        i = results["idle"]
        print(f"idle: {i['cpu_percent']} % of one core, {i['wakeups_per_s']} wakeups/s")
        print(json.dumps(results))
        return
    for name, bare_name in (("tcp_32001", "bare_tcp"), ("tcp_32005", "bare_tcp"),
                            ("tcp_32001_evaluation", "bare_tcp"), ("udp_32003", "bare_udp")):
        r, b = results[name], results[bare_name]
        print(f"{name}: p50 {r['p50_ms']} ms ({r['p50_ms'] / b['p50_ms']:.1f}x bare {b['p50_ms']} ms), "
              f"p99 {r['p99_ms']} ms ({r['p99_over_p50']}x own p50)")
    for name in ("bare_tcp", "bare_udp"):
        r = results[name]
        print(f"{name}: p50 {r['p50_ms']} ms, p99 {r['p99_ms']} ms ({r['p99_over_p50']}x own p50)")
    b = results["c_bare"]
    for name, what in (("c_state_32001", "Device_StateGet (command thread)"),
                       ("c_optic_32001", "Device_OpticType (evaluation side)")):
        r = results[name]
        print(f"C client, {what} on 32001: p50 {r['p50_ms']} ms ({r['p50_ms'] / b['p50_ms']:.1f}x bare C echo "
              f"{b['p50_ms']} ms), p99 {r['p99_ms']} ms")
    if "syscalls" in results:
        c = results["syscalls"]
        print(f"system calls per Device_StateGet: {c['per_request']} ({c['busy']} in {c['seconds']} s, "
              f"{c['idle_same_time']} idle in the same time; most: {', '.join(c['top'])})")
    b = results["bulk"]
    print(f"bulk {b['megabytes']} MB request: core {b['core_s']} s, bare {b['bare_s']} s, "
          f"{b['ratio']}x bare; reply {b['reply']}")
    i = results["idle"]
    print(f"idle: {i['cpu_percent']} % of one core, {i['wakeups_per_s']} wakeups/s over {i['tasks']} tasks "
          f"in {i['seconds']} s; busiest: {', '.join(i['busiest'])}")
    print(f"resident memory: {results['rss_kib']} KiB")
    print(json.dumps(results))


if __name__ == "__main__":
    main()
