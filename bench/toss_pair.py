#!/usr/bin/env python3
"""Two Zelnor binaries side by side: the same packets tossed by each in turn.

    bench/toss_pair.py OLD NEW [N [PACKETS]]    # 50,000 netmails in 500 packets

Each round tosses the packets (written as bench/toss_packets.py writes them)
into a *.msg folder and into a JAM base, first by OLD, then by NEW, on fresh
copies; BENCH_REPEAT rounds (default 5). Reported per target: the median of
each binary's elapsed and processor time, and the median of the per-round
ratios NEW / OLD with their spread (lowest to highest). Work files lie in
build/bench-pair/. This is no test: script/test never runs it.
"""
import os
import shutil
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import toss_packets  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WORK = os.path.join(ROOT, "build", "bench-pair")
REPEAT = int(os.environ.get("BENCH_REPEAT", "5"))

AREAS = {
    "folder": "FIDOAREA NETMAIL NETMAIL\n",
    "jam": "MKAREA J JAM/NETMAIL NETMAIL\n",
}


class Home:
    def __init__(self, binary, name, target):
        self.binary = os.path.abspath(binary)
        self.home = os.path.join(WORK, name, target)
        self.inbound = os.path.join(self.home, "INBOUND")
        shutil.rmtree(self.home, ignore_errors=True)
        os.makedirs(self.inbound)
        with open(os.path.join(self.home, "Zelnor.cfg"), "w") as f:
            f.write("LOGFILE zelnor.log\nMAINADDRESS 2:240/100\n" + AREAS[target] +
                    "PKTAREA INBOUND PACKETS\nSCAN PACKETS\nMOVE NETMAIL\n#END# SCAN\n")
        self.env = dict(os.environ, Zelnor=self.home, LANG="C", TZ="UTC")
        self.env.pop("LC_ALL", None)
        self.target = target
        self.clear()
        # The first run compiles the configuration; it does not count.
        toss_packets.timed([self.binary], cwd=self.home, env=self.env)

    def clear(self):
        for name in os.listdir(self.home):
            if name.lower() not in ("netmail", "jam", "zelnor.log"):
                continue
            path = os.path.join(self.home, name)
            if os.path.isdir(path):
                shutil.rmtree(path)
            else:
                os.unlink(path)
        if self.target == "folder":
            os.makedirs(os.path.join(self.home, "NETMAIL"))

    def run(self, pristine):
        toss_packets.fresh(pristine, self.inbound)
        self.clear()
        result = toss_packets.timed([self.binary], cwd=self.home, env=self.env)
        if os.listdir(self.inbound):
            sys.exit(f"bench: {self.binary} left packets behind")
        return result, self.count()

    def count(self):
        if self.target == "folder":
            return toss_packets.count_msgs(os.path.join(self.home, "NETMAIL"))
        jam = os.path.join(self.home, next(x for x in os.listdir(self.home) if x.lower() == "jam"))
        for name in os.listdir(jam):
            if name.lower().endswith(".jdx"):
                return os.path.getsize(os.path.join(jam, name)) // 8
        return 0


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    old, new = sys.argv[1], sys.argv[2]
    n = int(sys.argv[3]) if len(sys.argv) > 3 else 50000
    packets = int(sys.argv[4]) if len(sys.argv) > 4 else 500
    toss_packets.WORK = WORK
    os.makedirs(WORK, exist_ok=True)
    pristine = toss_packets.pristine_packets(n, packets)
    for target in AREAS:
        homes = [Home(old, "old", target), Home(new, "new", target)]
        runs = [[], []]
        for rep in range(REPEAT):
            print(f"{target}, round {rep + 1} of {REPEAT} ...", flush=True)
            for k, home in enumerate(homes):
                result, count = home.run(pristine)
                if count != n:
                    sys.exit(f"bench: {home.binary} stored {count} of {n} messages in the {target}")
                runs[k].append(result)
        print(f"\n{n} netmails in {packets} packets into a {target}, {REPEAT} paired rounds:")
        for label, index in (("elapsed", 0), ("processor", 2)):
            a = [r[index] for r in runs[0]]
            b = [r[index] for r in runs[1]]
            ratios = sorted(y / x for x, y in zip(a, b))
            print(f"  {label}: old {statistics.median(a):.2f} s, new {statistics.median(b):.2f} s; "
                  f"new/old median {statistics.median(ratios):.2f}x ({ratios[0]:.2f}-{ratios[-1]:.2f})")
        peak = [max(r[1] for r in runs[k]) / 1024 for k in range(2)]
        print(f"  peak memory: old {peak[0]:.1f} MiB, new {peak[1]:.1f} MiB\n", flush=True)


if __name__ == "__main__":
    main()
