#!/usr/bin/env python3
"""Growth runs: the cost of one item at N and at 4N, for every store and the compile.

    bench/toss_growth.py [N [LINES]]     # N = 2,500 netmails, LINES = 10,000

In one run: a Release build (build/release), then BENCH_REPEAT rounds
(default 3) in each of which every case runs once, in an order that turns
with the rounds:

  - toss: one packet of N netmails, and one of 4N, into a new base of each
    kind, a `*.msg` folder (FIDOAREA), JAM, Squish, Hudson and Ezycom-style
    (MKAREA J, S, H and E), by `SCAN PACKETS` / `MOVE NETMAIL`;
  - compile: a configuration of LINES and of 4 x LINES `VARIABLE` lines,
    compiled (the first run, its compiled files removed before) and then
    read compiled (the second run).

Reported per case: processor time (GNU time's user + system) and elapsed
time per item, medians of the rounds; the median of the per-round ratios
4N / N of the processor time per item with their spread (lowest to highest);
and each base's processor time per message against JAM's in the same round.
Every round prints `cat /proc/loadavg` before it starts: the machine is
shared, and only ratios taken within one round mean much.

bench/run runs the same rounds after its SCAN rounds (BENCH_GROWTH=0 leaves
them out). Work files lie in build/bench-growth/. This is no test:
script/test never runs it.
"""
import os
import shutil
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import toss_packets  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WORK = os.path.join(ROOT, "build", "bench-growth")
REPEAT = int(os.environ.get("BENCH_REPEAT", "3"))

# The area line of each kind; the base lies under the home folder.
KINDS = {
    "folder": "FIDOAREA NETMAIL NETMAIL\n",
    "jam": "MKAREA J JAM/NETMAIL NETMAIL\n",
    "squish": "MKAREA S SQUISH/NETMAIL NETMAIL\n",
    "hudson": "MKAREA H HUDSON 1 NETMAIL\n",
    "ezycom": "MKAREA E EZYCOM 1 NETMAIL\n",
}


def say(text):
    print(text, flush=True)


def loadavg():
    try:
        with open("/proc/loadavg") as f:
            return f.read().strip()
    except OSError:
        return "unknown"


class Toss:
    """One kind of base, tossed into anew from one packet of n netmails."""

    def __init__(self, binary, kind, n):
        self.binary, self.kind, self.n = binary, kind, n
        self.home = os.path.join(WORK, f"{kind}-{n}")
        self.inbound = os.path.join(self.home, "INBOUND")
        shutil.rmtree(self.home, ignore_errors=True)
        os.makedirs(self.inbound)
        with open(os.path.join(self.home, "Zelnor.cfg"), "w") as f:
            f.write("LOGFILE zelnor.log\nMAINADDRESS 2:240/100\n" + KINDS[kind] +
                    "PKTAREA INBOUND PACKETS\nSCAN PACKETS\nMOVE NETMAIL\n#END# SCAN\n")
        self.env = dict(os.environ, Zelnor=self.home, LANG="C", TZ="UTC")
        self.env.pop("LC_ALL", None)
        self.clear()
        # The first run compiles the configuration; it does not count.
        toss_packets.timed([self.binary], cwd=self.home, env=self.env)
        self.packets = toss_packets.pristine_packets(n, 1)

    def clear(self):
        for name in os.listdir(self.home):
            if name.lower() in ("netmail", "jam", "squish", "hudson", "ezycom", "zelnor.log"):
                path = os.path.join(self.home, name)
                shutil.rmtree(path) if os.path.isdir(path) else os.unlink(path)
        os.makedirs(os.path.join(self.home, "NETMAIL" if self.kind == "folder" else self.kind.upper()))
        if self.kind == "ezycom":
            # The area folder must exist; the base's files are made in it.
            os.makedirs(os.path.join(self.home, "EZYCOM", "area1"))

    def run(self):
        toss_packets.fresh(self.packets, self.inbound)
        self.clear()
        result = toss_packets.timed([self.binary], cwd=self.home, env=self.env)
        if os.listdir(self.inbound):
            sys.exit(f"bench: the {self.kind} toss left the packet behind")
        stored = self.count()
        if stored != self.n:
            sys.exit(f"bench: the {self.kind} toss stored {stored} of {self.n} messages")
        return result + (self.sync_cost(),)

    def sync_cost(self):
        """Seconds for one fsync of every file of the base and of its folders, right after the toss:
        what making the run's stores safe against a power loss would add at its end."""
        folder = os.path.join(self.home, "NETMAIL" if self.kind == "folder" else self.kind.upper())
        start = time.monotonic()
        for root, dirs, files in os.walk(folder):
            for name in files + ["."]:
                fd = os.open(os.path.join(root, name), os.O_RDONLY)
                try:
                    os.fsync(fd)
                finally:
                    os.close(fd)
        return time.monotonic() - start

    def count(self):
        folder = os.path.join(self.home, "NETMAIL" if self.kind == "folder" else self.kind.upper())
        names = {x.lower(): os.path.join(folder, x) for x in os.listdir(folder)}
        if self.kind == "folder":
            return len([x for x in names if x.endswith(".msg")])
        if self.kind == "ezycom":
            # The board's header file lies in a folder of its own.
            for root, _, files in os.walk(folder):
                for x in files:
                    if x.lower() == "msgh001.bbs":
                        return os.path.getsize(os.path.join(root, x)) // 186
            return 0
        name, record = {"jam": ("netmail.jdx", 8), "squish": ("netmail.sqi", 12),
                        "hudson": ("msghdr.bbs", 187)}[self.kind]
        return os.path.getsize(names[name]) // record if name in names else 0


class Compile:
    """A configuration of n VARIABLE lines: compiled, then read compiled."""

    def __init__(self, binary, n):
        self.binary, self.n = binary, n
        self.home = os.path.join(WORK, f"variable-{n}")
        shutil.rmtree(self.home, ignore_errors=True)
        os.makedirs(self.home)
        with open(os.path.join(self.home, "Zelnor.cfg"), "w") as f:
            f.write("LOGFILE zelnor.log\nMAINADDRESS 2:240/100\n")
            for i in range(n):
                f.write(f"VARIABLE VALUE{i} the value of line {i} of the table\n")
        self.env = dict(os.environ, Zelnor=self.home, LANG="C", TZ="UTC")
        self.env.pop("LC_ALL", None)

    def run(self):
        for name in os.listdir(self.home):
            if name != "Zelnor.cfg":
                os.unlink(os.path.join(self.home, name))
        compiled = toss_packets.timed([self.binary], cwd=self.home, env=self.env)
        if len(os.listdir(self.home)) < 2:
            sys.exit("bench: the compile left no compiled files")
        loaded = toss_packets.timed([self.binary], cwd=self.home, env=self.env)
        return compiled, loaded


def spread(values):
    values = sorted(values)
    return f"{statistics.median(values):.2f}x [{values[0]:.2f}-{values[-1]:.2f}]"


def growth(binary, n=2500, lines=10000, repeat=REPEAT, kinds=None):
    """Runs the rounds; returns the report's lines (a Markdown table and notes)."""
    os.makedirs(WORK, exist_ok=True)
    toss_packets.WORK = WORK
    kinds = kinds or list(KINDS)
    sizes = (n, 4 * n)
    cases = []
    for kind in kinds:
        for size in sizes:
            cases.append((("toss", kind, size), Toss(binary, kind, size)))
    for size in (lines, 4 * lines):
        cases.append((("compile", "variable", size), Compile(binary, size)))
    runs = {key: [] for key, _ in cases}
    loads = []
    for rep in range(repeat):
        loads.append(loadavg())
        say(f"growth, round {rep + 1} of {repeat} (loadavg {loads[-1]}) ...")
        start = rep % len(cases)
        for key, case in cases[start:] + cases[:start]:
            runs[key].append(case.run())
    loads.append(loadavg())

    out = [f"Growth runs, {repeat} rounds; `cat /proc/loadavg` before each round and after the last:", ""]
    out += [f"    {x}" for x in loads]
    out += ["", "| case | N | 4N | processor time per item, 4N / N | per message / JAM's, N | 4N |",
            "|---|---|---|---|---|---|"]

    def per_item(result, size, i=2):
        return result[i] / size * 1e6

    def cell(key):
        r = runs[key]
        cpu = statistics.median(per_item(x, key[2]) for x in r)
        el = statistics.median(per_item(x, key[2], 0) for x in r)
        return f"{cpu:.0f} us ({el:.0f} us elapsed)"

    for kind in kinds:
        small, big = ("toss", kind, sizes[0]), ("toss", kind, sizes[1])
        growth_ratio = spread([per_item(b, sizes[1]) / per_item(a, sizes[0])
                               for a, b in zip(runs[small], runs[big])])
        if kind != "jam" and "jam" in kinds:
            vs = [spread([per_item(x, s) / per_item(j, s) for x, j in zip(runs[("toss", kind, s)],
                                                                        runs[("toss", "jam", s)])])
                  for s in sizes]
        else:
            vs = ["-", "-"]
        out.append(f"| toss into {kind}, {sizes[0]:,} / {sizes[1]:,} messages | {cell(small)} | {cell(big)} "
                   f"| {growth_ratio} | {vs[0]} | {vs[1]} |")
    out += ["", "One fsync of every file of the base and of its folders right after the toss (not part of the"
            " toss; what a run made safe against power loss would add at its end), median of the rounds:", ""]
    for kind in kinds:
        cells = []
        for size in sizes:
            secs = statistics.median(x[3] for x in runs[("toss", kind, size)])
            cells.append(f"{size:,} messages {secs * 1e3:.1f} ms ({secs / size * 1e6:.1f} us a message)")
        out.append(f"- {kind}: " + ", ".join(cells))
    out.append("")
    out += ["| case | N | 4N | processor time per item, 4N / N | | |", "|---|---|---|---|---|---|"]
    for which, label in ((0, "compile"), (1, "read compiled")):
        a, b = ("compile", "variable", lines), ("compile", "variable", 4 * lines)

        def cell_of(key):
            r = [x[which] for x in runs[key]]
            cpu = statistics.median(per_item(x, key[2]) for x in r)
            el = statistics.median(per_item(x, key[2], 0) for x in r)
            return f"{cpu:.1f} us ({el:.1f} us elapsed)"
        ratio = spread([per_item(y[which], 4 * lines) / per_item(x[which], lines)
                        for x, y in zip(runs[a], runs[b])])
        out.append(f"| {label}, {lines:,} / {4 * lines:,} VARIABLE lines | {cell_of(a)} | {cell_of(b)} "
                   f"| {ratio} | | |")
    return out


def main():
    args = [int(a) for a in sys.argv[1:3]]
    n = args[0] if args else 2500
    lines = args[1] if len(args) > 1 else 10000
    if n < 1 or lines < 1:
        sys.exit(__doc__)
    binary = toss_packets.build()
    kinds = os.environ.get("BENCH_KINDS", "").split() or None
    for line in growth(binary, n, lines, REPEAT, kinds):
        say(line)


if __name__ == "__main__":
    main()
