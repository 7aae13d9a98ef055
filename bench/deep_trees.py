#!/usr/bin/env python3
"""Trees of unusual shape against ordinary ones of the same size, on the real
`core` in its sandbox, side by side in one run.

- A chain at the depth limit (names of --name bytes) against a flat tree of as
  many nodes: Project_Set, the first and second Project_Get right after it (and
  the first over the second), Project_Get, Project_Save, the visualization's result
  and overlay lists (time and size) and the next Project_Load; the peak resident
  memory while each runs for --run seconds, against start + 64 MiB + 40 x its
  tree.xml; a chain one level deeper is refused and the project kept.
- 20,000 against 200,000 attributes on one element, in the streamed format and
  in the first (a `<tree>` without format attribute): Project_Set time, the
  200k/20k ratio per format, the first/streamed ratios, and Project_GetNode on
  32005 while the larger one loads.
- A chain of modules at the depth limit in both formats: Project_Set and
  Project_Save time, and one module more refused with the project kept.
- One 500,000-node tree set twice: resident memory after each set.
- The run engine's CPU over --run seconds of an idle device with a 200,000-node
  project against the default tree.

    python3 bench/deep_trees.py [--build build] [--run 10] [--name 64] [--bound 120]
                                [--skip shapes,attributes,modules,twice,idle]

It puts itself into a user and network namespace of its own first. Compare only
the figures of one run.
"""
import argparse
import contextlib
import io
import json
import os
import re
import sys
import tarfile
import threading
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(Path(__file__).resolve().parent))
from tcp_roundtrip import enter_namespace  # noqa: E402

MIB = 1 << 20
INT = "Module Application.Module Evaluation.Int"
POINT = (b'<node class="IDataGeoPoint" name="p%d" io="2">'
         + b"".join(b'<node class="IDataBasicDouble" name="%s" io="0" value="0"/>' % axis
                    for axis in (b"X", b"Y", b"Z")) + b"</node>")


def max_levels():
    text = (REPO / "platform" / "idata" / "TreeDepth.h").read_text()
    return int(re.search(r"kMaxLevels = (\d+)", text).group(1))


def int_node(i, name_bytes, close=True):
    name = (b"n%d-" % i).ljust(name_bytes, b"x")
    return b'<node class="IDataBasicInt" name="%s" io="2" value="%d"%s>' % (name, i, b"/" if close else b"")


def chain(count, name_bytes):
    """`count` result ints, each the child of the one before; every tenth also
    holds a geometry point (an overlay) beside the next link."""
    opened = b"".join(int_node(i, name_bytes, close=False) + (POINT % i if i % 10 == 0 else b"")
                      for i in range(count))
    return opened + b"</node>" * count


def flat(count, name_bytes):
    """As many nodes as chain(count) holds, all children of the root."""
    points = (count + 9) // 10
    return b"".join(int_node(i, name_bytes) for i in range(count)) + b"".join(POINT % i for i in range(points))


def attributes(count):
    return b'<node class="IDataBasicInt" name="many" io="0" value="0" %s/>' % b" ".join(
        b'a%d="%d"' % (i, i) for i in range(count))


def modules(count, name_bytes):
    """`count` modules, each the child of the one before."""
    opened = b"".join(b'<node class="IDataMod" name="%s" io="0">' % (b"m%d-" % i).ljust(name_bytes, b"x")
                      for i in range(count))
    return opened + b"</node>" * count


def tree_size(project):
    with tarfile.open(fileobj=io.BytesIO(project)) as archive:
        return archive.getmember("content/tree.xml").size


def resident(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) * 1024
    return 0


class Peak:
    """The highest resident figure of `pid` while the block runs, read every 10 ms."""

    def __init__(self, pid):
        self.pid, self.high, self.stop = pid, 0, threading.Event()

    def __enter__(self):
        self.thread = threading.Thread(target=self.sample)
        self.thread.start()
        return self

    def sample(self):
        while not self.stop.is_set():
            self.high = max(self.high, resident(self.pid))
            time.sleep(0.01)

    def __exit__(self, *exc):
        self.stop.set()
        self.thread.join()


def run_engine_cpu(pid):
    """Clock ticks the run engine's thread has used."""
    for task in Path(f"/proc/{pid}/task").iterdir():
        stat = (task / "stat").read_text()
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        if "RUN" in name.upper():
            fields = stat[stat.rindex(")") + 2:].split()
            return int(fields[11]) + int(fields[12])
    raise RuntimeError("no run-engine thread among " + ", ".join(
        (t / "comm").read_text().strip() for t in Path(f"/proc/{pid}/task").iterdir()))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.environ.get("OMBREL_BUILD", str(REPO / "build")))
    parser.add_argument("--run", type=float, default=10.0)
    parser.add_argument("--name", type=int, default=64)
    parser.add_argument("--skip", default="", help="comma list of: shapes,attributes,modules,twice,idle")
    parser.add_argument("--bound", type=float, default=120.0,
                        help="seconds a set or save of the attributes and modules parts may take")
    args = parser.parse_args()
    enter_namespace()
    os.environ["OMBREL_BUILD"] = str(Path(args.build).resolve())
    os.environ.pop("OMBREL_SENSOR_SCRIPT", None)
    for sub in ("tests", "tests/TCP", "tests/commands", "tests/web"):
        sys.path.insert(0, str(REPO / sub))
    from grown_project import first_format, with_nodes  # noqa: E402
    from sandbox import Sandbox  # noqa: E402
    from tavo_client import DEVICE, ask_past_notices, attr, connect, wait_listening  # noqa: E402
    from vis_client import WebVis  # noqa: E402
    from web_client import wait_web  # noqa: E402

    skip = set(filter(None, args.skip.split(",")))
    FORMATS = (("streamed", lambda project: project), ("first", first_format))
    out = {}

    def report(key):
        print(json.dumps({key: out[key]}), file=sys.stderr, flush=True)

    def timed(peer, cmd, data=b"", timeout=600, **attributes):
        if data:
            attributes["DATALEN"] = len(data)
        start = time.perf_counter()
        reply = ask_past_notices(peer, cmd, data, timeout=timeout, **attributes)
        return time.perf_counter() - start, reply

    def web_list(vis, kind):
        start = time.perf_counter()
        body = vis.ask(kind)
        return time.perf_counter() - start, len(body)

    @contextlib.contextmanager
    def session():
        """A device of its own, a 32001 client, and its default project's bytes."""
        with Sandbox(DEVICE) as dev:
            wait_listening(dev)
            wait_web(dev)
            peer = connect(dev, 32001)
            timed(peer, "Project_Save", FILE="base.q_p")
            try:
                yield dev, peer, (dev.media / "card" / "projects" / "base.q_p").read_bytes()
            finally:
                peer.close()

    levels = max_levels()
    if "shapes" not in skip:
        with session() as (dev, peer, base):
            vis = WebVis(dev)
            vis.ask("GetPageState")
            count = levels - 1  # below the root node, which is the first level
            too_deep = with_nodes(base, chain(count + 1, args.name))
            _, reply = timed(peer, "Project_Set", too_deep)
            out["one_level_over_refused"] = attr(reply, "Error") is not None and \
                attr(ask_past_notices(peer, "Project_GetNode", PATH=INT), "DIR") == "ReplyOk"
            for shape, nodes in (("flat", flat(count, args.name)), ("deep", chain(count, args.name))):
                project = with_nodes(base, nodes)
                figures = {"tree_xml_bytes": tree_size(project)}
                start_rss = resident(dev.pid)
                with Peak(dev.pid) as peak:
                    figures["set_s"], reply = timed(peer, "Project_Set", project)
                    assert attr(reply, "DIR") == "ReplyOk", reply[:300]
                    # Right after the set, while the node lists follow the change.
                    figures["first_get_s"], reply = timed(peer, "Project_Get")
                    assert attr(reply, "DIR") == "ReplyOk", reply[:300]
                    figures["second_get_s"], _ = timed(peer, "Project_Get")
                    figures["first_over_second"] = round(figures["first_get_s"] / figures["second_get_s"], 2)
                    until = time.monotonic() + args.run
                    while time.monotonic() < until:
                        time.sleep(0.5)
                    figures["get_s"], reply = timed(peer, "Project_Get")
                    figures["get_bytes"] = len(reply)
                    figures["save_s"], _ = timed(peer, "Project_Save", FILE=f"{shape}.q_p")
                    figures["results_s"], figures["results_bytes"] = web_list(vis, "GetResultNodes")
                    figures["overlays_s"], figures["overlays_bytes"] = web_list(vis, "GetOverlayNodes")
                    figures["next_load_s"], reply = timed(peer, "Project_Load", FILE="base.q_p")
                    assert attr(reply, "DIR") == "ReplyOk", reply[:300]
                figures["start_rss_mib"] = round(start_rss / MIB, 1)
                figures["peak_rss_mib"] = round(peak.high / MIB, 1)
                figures["bound_mib"] = round((start_rss + 64 * MIB + 40 * figures["tree_xml_bytes"]) / MIB, 1)
                out[shape] = figures
                report(shape)
            out["deep_over_flat"] = {k: round(out["deep"][k] / max(out["flat"][k], 1e-6), 2)
                                     for k in ("set_s", "first_get_s", "second_get_s", "get_s", "save_s",
                                               "results_s", "overlays_s", "next_load_s")}

    def set_while_read(dev, peer, project, bound):
        """Project_Set of `project` while a 32005 client of `dev` reads a node every 50 ms:
        its time and reply (None past `bound` seconds) and the reader's worst wait."""
        waits = []
        done = threading.Event()

        def reads():
            side = connect(dev, 32005)
            while not done.is_set():
                start = time.perf_counter()
                ask_past_notices(side, "Project_GetNode", PATH=INT, timeout=bound)
                waits.append(time.perf_counter() - start)
                time.sleep(0.05)
            side.close()

        reader = threading.Thread(target=reads)
        reader.start()
        time.sleep(0.3)
        try:
            seconds, reply = timed(peer, "Project_Set", project, timeout=bound)
        except AssertionError:
            seconds, reply = bound, None
        done.set()
        reader.join()
        return seconds, reply, max(waits, default=bound)

    def over(first, streamed):
        return round(first / max(streamed, 1e-6), 2)

    if "attributes" not in skip:
        with session() as (dev, peer, base):
            for form, made in FORMATS:
                small_s, reply = timed(peer, "Project_Set", made(with_nodes(base, attributes(20_000))),
                                       timeout=args.bound)
                assert attr(reply, "DIR") == "ReplyOk", reply[:300]
                big_s, reply, worst = set_while_read(dev, peer, made(with_nodes(base, attributes(200_000))),
                                                   args.bound)
                out.setdefault("attributes", {})[form] = {
                    "20000_s": round(small_s, 3), "200000_s": round(big_s, 3),
                    "ratio": round(big_s / small_s, 2), "getnode_32005_worst_s": round(worst, 3),
                    "set_ok": reply is not None and attr(reply, "DIR") == "ReplyOk"}
                report("attributes")
                if reply is None:
                    break  # the device is still busy with the set past its bound
            if "first" in out["attributes"]:
                figures = out["attributes"]
                figures["first_over_streamed"] = {count: over(figures["first"][count], figures["streamed"][count])
                                                  for count in ("20000_s", "200000_s")}

    if "modules" not in skip:
        with session() as (dev, peer, base):
            count = levels - 2  # the root node above, each module's "Processing Time" below
            out["module_chain"] = {"levels": levels, "modules": count}
            for form, made in FORMATS:
                figures = {}
                _, reply = timed(peer, "Project_Set", made(with_nodes(base, modules(count + 1, args.name))),
                                 timeout=args.bound)
                figures["one_over_refused"] = attr(reply, "Error") is not None and \
                    attr(ask_past_notices(peer, "Project_GetNode", PATH=INT), "DIR") == "ReplyOk"
                set_s, reply = timed(peer, "Project_Set", made(with_nodes(base, modules(count, args.name))),
                                     timeout=args.bound)
                assert attr(reply, "DIR") == "ReplyOk", reply[:300]
                save_s, reply = timed(peer, "Project_Save", FILE=f"{form}.q_p", timeout=args.bound)
                assert attr(reply, "DIR") == "ReplyOk", reply[:300]
                figures["set_s"], figures["save_s"] = round(set_s, 4), round(save_s, 4)
                with tarfile.open(dev.media / "card" / "projects" / f"{form}.q_p") as archive:
                    saved = archive.extractfile("content/tree.xml").read(64)
                figures["saved_streamed_format"] = saved.startswith(b'<tree format="2">')
                out["module_chain"][form] = figures
                report("module_chain")
            chains = out["module_chain"]
            chains["first_over_streamed"] = {k: over(chains["first"][k], chains["streamed"][k])
                                             for k in ("set_s", "save_s")}

    def settled(pid, seconds=4.0):
        lowest = resident(pid)
        until = time.monotonic() + seconds
        while time.monotonic() < until:
            time.sleep(0.25)
            lowest = min(lowest, resident(pid))
        return lowest

    if "twice" not in skip:
        with session() as (dev, peer, base):
            wide = with_nodes(base, b"".join(b'<node class="IDataBasicInt" name="n%d" io="0" value="%d"/>' % (i, i)
                                             for i in range(500_000)))
            sets = []
            for _ in range(2):
                _, reply = timed(peer, "Project_Set", wide)
                assert attr(reply, "DIR") == "ReplyOk", reply[:300]
                sets.append(settled(dev.pid))
            out["set_twice"] = {"tree_xml_mib": round(tree_size(wide) / MIB, 1),
                                "first_mib": round(sets[0] / MIB, 1), "second_mib": round(sets[1] / MIB, 1),
                                "ratio": round(sets[1] / sets[0], 3)}
            report("set_twice")

    if "idle" not in skip:
        with session() as (dev, peer, base):
            hz = os.sysconf("SC_CLK_TCK")
            cpu = {}
            for shape, project in (("default", base), ("200000", with_nodes(base, b"".join(
                    b'<node class="IDataBasicInt" name="n%d" io="2" value="%d"/>' % (i, i)
                    for i in range(200_000))))):
                _, reply = timed(peer, "Project_Set", project)
                assert attr(reply, "DIR") == "ReplyOk", reply[:300]
                time.sleep(2)
                before = run_engine_cpu(dev.pid)
                time.sleep(args.run)
                cpu[shape] = (run_engine_cpu(dev.pid) - before) / hz / args.run
            out["idle_cpu"] = {"default_percent": round(100 * cpu["default"], 2),
                               "200000_percent": round(100 * cpu["200000"], 2),
                               "ratio": round(cpu["200000"] / max(cpu["default"], 1 / hz / args.run), 2)}

    print(json.dumps(out, indent=2))


if __name__ == "__main__":
    main()
