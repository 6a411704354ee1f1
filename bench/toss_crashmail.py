#!/usr/bin/env python3
"""Tossing against crashmail: the same packets into a *.msg folder and into a JAM base.

    bench/toss_crashmail.py [N [PACKETS]]      # 50,000 netmails in 500 packets

In one run: a Release build (build/release), N netmails in PACKETS type 2
packets (written as bench/toss_packets.py writes them), then, for each
target (a `*.msg` folder, `FIDOAREA`; a JAM base, `MKAREA J`), BENCH_REPEAT
rounds (default 5) in each of which every tosser runs once on fresh copies:

  - Zelnor: `PKTAREA INBOUND PACKETS`, `SCAN PACKETS` / `MOVE NETMAIL`;
  - crashmail (the Debian package, or the binary named by ZELNOR_CRASHMAIL):
    `TOSSDIR` with `NOSECURITY`, `NOROUTE`, `DUPEMODE IGNORE`, its netmail
    area the same kind of folder or base;
  - with BENCH_BEFORE=<zelnor binary>, an older Zelnor beside the new one.

Reported per target: each tosser's median elapsed and processor time, and
the median of the per-round ratios with their spread (lowest to highest):
Zelnor's rate / crashmail's rate (crashmail's elapsed / Zelnor's), and
processor time Zelnor / crashmail. Then, unless BENCH_STRACE=0, system calls
per message from `strace -c -f` over a separate toss of BENCH_STRACE_N
netmails (default 5,000 in 50 packets; start-up included, not timed).
BENCH_TARGETS="jam" (or "folder") runs one target only. Last (unless BENCH_FLOOR=0; BENCH_ONLY_FLOOR=1 runs it alone), what the
kernel alone costs (bench/floor_create.c): N files created directly as
crashmail does, as unnamed files linked when whole, and the latter with
the other calls Zelnor makes per message, side by side in each round.
Work files lie in build/bench-crashmail/. This is no test: script/test never
runs it.
"""
import os
import shutil
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import toss_packets  # noqa: E402
import toss_pair  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WORK = os.path.join(ROOT, "build", "bench-crashmail")
REPEAT = int(os.environ.get("BENCH_REPEAT", "5"))
BEFORE = os.environ.get("BENCH_BEFORE", "")
STRACE = os.environ.get("BENCH_STRACE", "1") != "0"
STRACE_N = int(os.environ.get("BENCH_STRACE_N", "5000"))


def say(text):
    print(text, flush=True)


class Crashmail:
    """crashmail with its netmail area a MSG folder or a JAM base."""

    def __init__(self, binary, target):
        self.binary = binary
        self.target = target
        self.base = os.path.join(WORK, "crashmail", target)
        shutil.rmtree(self.base, ignore_errors=True)
        for sub in ("in", "out", "tmp", "net", "bad"):
            os.makedirs(os.path.join(self.base, sub))
        self.prefs = os.path.join(self.base, "crashmail.prefs")
        b = self.base
        area = f'MSG "{b}/net"' if target == "folder" else f'JAM "{b}/net/netmail"'
        with open(self.prefs, "w") as f:
            f.write('SYSOP "Bench Sysop"\n'
                    f'LOGFILE "{b}/crashmail.log"\nLOGLEVEL 1\nDEFAULTZONE 2\n'
                    f'INBOUND "{b}/in"\nOUTBOUND "{b}/out"\nTEMPDIR "{b}/tmp"\n'
                    f'CREATEPKTDIR "{b}/tmp"\nPACKETDIR "{b}/out"\n'
                    f'STATSFILE "{b}/crashmail.stats"\nDUPEMODE IGNORE\nNOROUTE\n'
                    'AKA 2:240/100.0\nDOMAIN "FidoNet"\n'
                    f'NETMAIL "NETMAIL" 2:240/100.0 {area}\n'
                    f'AREA "BAD" 2:240/100.0 MSG "{b}/bad"\n')
        self.env = dict(os.environ, LANG="C", TZ="UTC")

    def command(self):
        return [self.binary, "SETTINGS", self.prefs, "TOSSDIR", os.path.join(self.base, "in"), "NOSECURITY"]

    def clear(self, pristine):
        toss_packets.fresh(pristine, os.path.join(self.base, "in"))
        for sub in ("net", "bad"):
            shutil.rmtree(os.path.join(self.base, sub))
            os.makedirs(os.path.join(self.base, sub))

    def run(self, pristine):
        self.clear(pristine)
        result = toss_packets.timed(self.command(), env=self.env)
        return result, self.count()

    def count(self):
        net = os.path.join(self.base, "net")
        if self.target == "folder":
            return toss_packets.count_msgs(net)
        jdx = os.path.join(net, "netmail.jdx")
        return os.path.getsize(jdx) // 8 if os.path.exists(jdx) else 0


def calls(cmd, cwd, env):
    """System calls of cmd and its children, by name (strace -c -f)."""
    out = os.path.join(WORK, "strace.out")
    subprocess.run(["strace", "-c", "-f", "-o", out] + cmd, cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    counts = {}
    with open(out) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 5 and fields[0][0].isdigit() and fields[-1] != "total":
                counts[fields[-1]] = int(fields[3])
    return counts


def floors(n):
    """bench/floor_create's three ways, side by side in each round, on fresh folders."""
    exe = os.path.join(toss_packets.BUILD, "bench", "floor_create")
    os.makedirs(os.path.dirname(exe), exist_ok=True)
    subprocess.run(["cc", "-O2", "-o", exe, os.path.join(ROOT, "bench", "floor_create.c")], check=True)
    ways = ("direct", "unnamed", "calls")
    runs = {w: [] for w in ways}
    for rep in range(REPEAT):
        say(f"floors, round {rep + 1} of {REPEAT} ...")
        for way in ways[rep % 3:] + ways[:rep % 3]:
            folder = os.path.join(WORK, "floor", way)
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            runs[way].append(toss_packets.timed([exe, way, folder, str(n)]))
    say(f"\nThe kernel alone, {n} messages of 1,400 bytes, {REPEAT} rounds side by side:")
    for way in ways:
        say(f"  {way}: elapsed {statistics.median(x[0] for x in runs[way]):.2f} s, "
            f"processor {statistics.median(x[2] for x in runs[way]):.2f} s")
    for way in ways[1:]:
        say(f"  {way} / direct: elapsed {spread([a[0] / b[0] for a, b in zip(runs[way], runs['direct'])])}, "
            f"processor {spread([a[2] / b[2] for a, b in zip(runs[way], runs['direct'])])}")
    say("")


def spread(values):
    values = sorted(values)
    return f"{statistics.median(values):.2f}x [{values[0]:.2f}-{values[-1]:.2f}]"


def main():
    args = [int(a) for a in sys.argv[1:3]]
    n = args[0] if args else 50000
    packets = args[1] if len(args) > 1 else 500
    if n < 1 or packets < 1 or packets > n:
        sys.exit(__doc__)
    crashmail = os.environ.get("ZELNOR_CRASHMAIL") or shutil.which("crashmail")
    if not crashmail and toss_packets.have_crashmail():
        crashmail = shutil.which("crashmail")
    if not crashmail:
        sys.exit("bench: crashmail is not installed (apt-get install crashmail)")
    os.makedirs(WORK, exist_ok=True)
    toss_packets.WORK = WORK
    toss_pair.WORK = WORK
    binary = toss_packets.build()
    if os.environ.get("BENCH_ONLY_FLOOR") == "1":
        floors(n)
        return
    zelnors = [("new", binary)] + ([("before", BEFORE)] if BEFORE else [])
    pristine = toss_packets.pristine_packets(n, packets)
    for target in os.environ.get("BENCH_TARGETS", "folder jam").split():
        tossers = [(name, toss_pair.Home(path, name, target)) for name, path in zelnors]
        tossers.append(("crashmail", Crashmail(crashmail, target)))
        runs = {name: [] for name, _ in tossers}
        for rep in range(REPEAT):
            say(f"{target}, round {rep + 1} of {REPEAT} ...")
            # The order turns with the rounds: none always runs first.
            turn = tossers[rep % len(tossers):] + tossers[:rep % len(tossers)]
            for name, tosser in turn:
                result, count = tosser.run(pristine)
                if count != n:
                    sys.exit(f"bench: {name} stored {count} of {n} messages in the {target}")
                runs[name].append(result)
        say(f"\n{n} netmails in {packets} packets into a {target}, {REPEAT} rounds side by side:")
        for name, _ in tossers:
            r = runs[name]
            say(f"  {name}: elapsed {statistics.median(x[0] for x in r):.2f} s "
                f"({n / statistics.median(x[0] for x in r):,.0f} msg/s), "
                f"processor {statistics.median(x[2] for x in r):.2f} s, "
                f"peak {max(x[1] for x in r) / 1024:.1f} MiB")
        cm = runs["crashmail"]
        for name, _ in zelnors:
            z = runs[name]
            say(f"  {name} rate / crashmail's rate: {spread([c[0] / x[0] for c, x in zip(cm, z)])}; "
                f"processor time {name} / crashmail: {spread([x[2] / c[2] for c, x in zip(cm, z)])}")
        if BEFORE:
            say(f"  new / before, elapsed: {spread([a[0] / b[0] for a, b in zip(runs['new'], runs['before'])])}; "
                f"processor: {spread([a[2] / b[2] for a, b in zip(runs['new'], runs['before'])])}")
        if STRACE and shutil.which("strace"):
            small = toss_packets.pristine_packets(STRACE_N, max(1, STRACE_N // 100))
            for name, tosser in tossers:
                if isinstance(tosser, Crashmail):
                    tosser.clear(small)
                    counts = calls(tosser.command(), None, tosser.env)
                else:
                    toss_packets.fresh(small, tosser.inbound)
                    tosser.clear()
                    counts = calls([tosser.binary], tosser.home, tosser.env)
                total = sum(counts.values())
                top = sorted(counts.items(), key=lambda kv: -kv[1])[:8]
                say(f"  {name}: {total / STRACE_N:.1f} system calls a message ("
                    + ", ".join(f"{k} {v / STRACE_N:.1f}" for k, v in top) + ")")
        say("")
    if os.environ.get("BENCH_FLOOR", "1") != "0":
        floors(n)
    say(f"Machine: {os.cpu_count()} cores, load {os.getloadavg()[0]:.1f}; "
        f"{os.uname().sysname} {os.uname().release}")


if __name__ == "__main__":
    main()
