#!/usr/bin/env python3
"""PACKPKT with zip against a shell loop of zip.

    bench/packpkt_zip.py [PACKETS ...]    # 500 packets, one per node
    bench/packpkt_zip.py 500 3000         # each size in turn

In one run: a Release build (build/release), PACKETS one-message packets
from 2:240/100, each to another node 2:240/<k>, then BENCH_REPEAT rounds
(default 5), side by side on fresh copies:

  - Zelnor: `PACKPKT PACK OUTBOUND AP` with `PACKER ZIP zip -9 -q -j -m`
    for every node into a BINKAREA: a bundle per node, made by zip, and its
    flow line;
  - the loop: `sh -c 'for p in *.pkt; do zip -9 -q -j -m <bundle> $p; done'`,
    the same zip runs with nothing around them;
  - the floor: bench/floor_packpkt.c, the same zip runs started as Zelnor
    starts them, with the system calls Zelnor keeps around each (the busy
    flags, the flow line, the packet's hold and share marks, the log lines);
    BENCH_FLOORS=spawn,query,status,every adds its other ways of starting
    zip (see the program; spawn, the default, is Zelnor's);
  - with BENCH_BEFORE=<zelnor binary>, an older Zelnor beside the new one.

Each round starts with the next program. Reported: medians, and the median
of the per-round ratios (Zelnor / loop, Zelnor / floor, floor / loop, new /
before) with their spread; then system calls per packet (`strace -c -f`, zip's
included) unless BENCH_STRACE=0. Work files lie in build/bench-packpkt/.
The machine's load (/proc/loadavg) is printed before and after each size,
so that figures taken on a shared machine can be read beside it.
This is no test: script/test never runs it.
"""
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_netmail  # noqa: E402
import toss_packets  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WORK = os.path.join(ROOT, "build", "bench-packpkt")
REPEAT = int(os.environ.get("BENCH_REPEAT", "5"))
BEFORE = os.environ.get("BENCH_BEFORE", "")
STRACE = os.environ.get("BENCH_STRACE", "1") != "0"
FLOORS = [w for w in os.environ.get("BENCH_FLOORS", "spawn").split(",") if w]

CONFIG = """LOGFILE zelnor.log
MAINADDRESS 2:240/100
PACKER ZIP zip -9 -q -j -m
DATA ADDRESSPACKER AP
2:*/* ZIP
#END# DATA
PKTAREA PACK PACK
BINKAREA OUTBOUND OUTBOUND
PACKPKT PACK OUTBOUND AP
"""

LOOP = 'for p in *.pkt; do zip -9 -q -j -m "../out/${p%.pkt}.zip" "$p" || exit 1; done'


def write_packets(folder, count):
    os.makedirs(folder)
    for k in range(1, count + 1):
        node = k if k < 100 else k + 1  # never our own 2:240/100
        # The zones in both places a reader may look for them.
        head = struct.pack("<12H2B8s2H8s2H8s", 100, node, 2026, 0, 17, 12, 0, k % 60, 0, 2, 240, 240,
                           0xFE, 0, b"\0" * 8, 2, 2, b"\0" * 8, 2, 2, b"\0" * 8)
        msg = bytearray(make_netmail.packet_message(k))
        struct.pack_into("<4H", msg, 2, 100, node, 240, 240)
        with open(os.path.join(folder, "%08x.pkt" % (0xbe000000 + k)), "wb") as f:
            f.write(head + bytes(msg) + b"\0\0")


class Zelnor:
    def __init__(self, binary, name):
        self.binary = binary
        self.home = os.path.join(WORK, name)
        shutil.rmtree(self.home, ignore_errors=True)
        os.makedirs(os.path.join(self.home, "PACK"))
        with open(os.path.join(self.home, "Zelnor.cfg"), "w") as f:
            f.write(CONFIG)
        self.env = dict(os.environ, Zelnor=self.home, LANG="C", TZ="UTC")
        self.env.pop("LC_ALL", None)
        toss_packets.timed([self.binary], cwd=self.home, env=self.env)  # compiles the configuration

    def prepare(self, pristine):
        toss_packets.fresh(pristine, os.path.join(self.home, "PACK"))
        for name in os.listdir(self.home):
            if name.lower() in ("outbound", "zelnor.log"):
                path = os.path.join(self.home, name)
                shutil.rmtree(path) if os.path.isdir(path) else os.unlink(path)
        os.makedirs(os.path.join(self.home, "OUTBOUND"))
        return [self.binary], self.home

    def check(self, count):
        bundles = 0
        for folder, _, files in os.walk(self.home):
            bundles += sum(1 for f in files if re.search(r"\.(mo|tu|we|th|fr|sa|su)[0-9a-z]$", f.lower()))
        left = [f for f in os.listdir(os.path.join(self.home, "PACK")) if f.endswith(".pkt")]
        if bundles != count or left:
            sys.exit(f"bench: {self.binary} made {bundles} bundles of {count}, left {len(left)} packets")


class Loop:
    def __init__(self):
        self.home = os.path.join(WORK, "loop")

    def prepare(self, pristine):
        shutil.rmtree(self.home, ignore_errors=True)
        os.makedirs(os.path.join(self.home, "out"))
        toss_packets.fresh(pristine, os.path.join(self.home, "pack"))
        return ["sh", "-c", LOOP], os.path.join(self.home, "pack")

    def check(self, count):
        if len(os.listdir(os.path.join(self.home, "out"))) != count:
            sys.exit("bench: the shell loop made too few bundles")


class Floor:
    def __init__(self, program, how):
        self.program, self.how = program, how
        self.home = os.path.join(WORK, "floor-" + how)

    def prepare(self, pristine):
        shutil.rmtree(self.home, ignore_errors=True)
        os.makedirs(os.path.join(self.home, "out"))
        toss_packets.fresh(pristine, os.path.join(self.home, "pack"))
        return [self.program, "-s", self.how, os.path.join(self.home, "pack"), os.path.join(self.home, "out"),
                os.path.join(self.home, "floor.log")], self.home

    def check(self, count):
        names = os.listdir(os.path.join(self.home, "pack"))
        if sum(1 for f in names if f.endswith(".fr0")) != count or len(names) != count:
            sys.exit(f"bench: floor_packpkt -s {self.how} left {len(names)} files for {count} bundles")


def build_floor():
    program = os.path.join(toss_packets.BUILD, "bench", "floor_packpkt")
    os.makedirs(os.path.dirname(program), exist_ok=True)
    subprocess.run(["cc", "-O2", "-o", program, os.path.join(ROOT, "bench", "floor_packpkt.c")], check=True)
    return program


def spread(values):
    values = sorted(values)
    return f"{statistics.median(values):.2f}x [{values[0]:.2f}-{values[-1]:.2f}]"


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    counts = [int(a) for a in sys.argv[1:]] or [500]
    if any(c < 1 or c > 60000 for c in counts) or shutil.which("zip") is None:
        sys.exit(__doc__ + "\n(zip must be installed)")
    os.makedirs(WORK, exist_ok=True)
    toss_packets.WORK = WORK
    binary = toss_packets.build()
    for count in counts:
        measure(binary, count)


def measure(binary, count):
    print(f"\n{count} packets: load before {loadavg()}", flush=True)
    pristine = os.path.join(WORK, f"packets-{count}")
    if not os.path.exists(pristine + ".done"):
        shutil.rmtree(pristine, ignore_errors=True)
        write_packets(pristine, count)
        open(pristine + ".done", "w").close()
    runners = [("new", Zelnor(binary, "new"))] + ([("before", Zelnor(BEFORE, "before"))] if BEFORE else [])
    runners.append(("loop", Loop()))
    floor = build_floor()
    runners += [("floor" if how == "spawn" else "floor-" + how, Floor(floor, how)) for how in FLOORS]
    runs = {name: [] for name, _ in runners}
    for rep in range(REPEAT):
        print(f"round {rep + 1} of {REPEAT} ...", flush=True)
        turn = runners[rep % len(runners):] + runners[:rep % len(runners)]
        for name, runner in turn:
            cmd, cwd = runner.prepare(pristine)
            runs[name].append(toss_packets.timed(cmd, cwd=cwd, env=getattr(runner, "env", None)))
            runner.check(count)
    print(f"\nPACKPKT of {count} packets, one per node, zip; {REPEAT} rounds side by side:")
    for name, _ in runners:
        r = runs[name]
        print(f"  {name}: elapsed {statistics.median(x[0] for x in r):.2f} s, "
              f"processor {statistics.median(x[2] for x in r):.2f} s")
    def ratio(a, b):
        print(f"  {a} / {b}: elapsed {spread([x[0] / y[0] for x, y in zip(runs[a], runs[b])])}, "
              f"processor {spread([x[2] / y[2] for x, y in zip(runs[a], runs[b])])}")

    floors = [name for name, _ in runners if name.startswith("floor")]
    for name, _ in runners:
        if name != "loop":
            ratio(name, "loop")
    for name, _ in runners:
        if not name.startswith("floor") and name != "loop":
            for f in floors:
                ratio(name, f)
    for f in floors[1:]:
        ratio(f, floors[0])
    if BEFORE:
        ratio("new", "before")
    if STRACE and shutil.which("strace"):
        out = os.path.join(WORK, "strace.out")
        for name, runner in runners:
            cmd, cwd = runner.prepare(pristine)
            subprocess.run(["strace", "-c", "-f", "-o", out] + cmd, cwd=cwd, env=getattr(runner, "env", None),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            counts = {}
            with open(out) as f:
                for line in f:
                    fields = line.split()
                    if len(fields) >= 5 and fields[0][0].isdigit() and fields[-1] != "total":
                        counts[fields[-1]] = int(fields[3])
            top = sorted(counts.items(), key=lambda kv: -kv[1])[:6]
            print(f"  {name}: {sum(counts.values()) / count:.1f} system calls a packet ("
                  + ", ".join(f"{k} {v / count:.1f}" for k, v in top) + ")")
    print(f"Machine: {os.cpu_count()} cores, load after {loadavg()}")


if __name__ == "__main__":
    main()
