#!/usr/bin/env python3
"""What each group of the system calls a rewriting SCAN keeps costs.

    bench/safe_groups.py [N]      N messages (default 5000)

Runs bench/floor_safe_rewrite with all its calls, and once without each group
(-w l, t, m, f, n, g; -w lmfntg is the plain floor in the numbers' order), side
by side on fresh copies of build/bench/<N>/pristine (made by bench/run),
BENCH_REPEAT rounds (default 6), each round starting with the next variant.
Reported: the median processor time (user + system, GNU time) of each and the
median of its per-round ratios to the whole floor, with their spread. This is
no test: script/test never runs it.
"""
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "release", "bench")
REPEAT = int(os.environ.get("BENCH_REPEAT", "6"))
VARIANTS = [("all kept", ""), ("without the locks (l)", "l"), ("without the temporary file's marker (t)", "t"),
            ("without mode and time (m)", "m"), ("without the folder's stats (f)", "f"),
            ("without the looks at the file and name (n)", "n"), ("without the log lines (g)", "g"),
            ("none kept (the plain floor)", "lmfntg")]


def cpu(cmd):
    report = os.path.join(BUILD, "safe_groups.time")
    os.sync()
    subprocess.run(["/usr/bin/time", "-f", "%U %S", "-o", report] + cmd, check=True, stdout=subprocess.DEVNULL)
    with open(report) as f:
        user, system = f.read().split()[-2:]
    return float(user) + float(system)


def median(v):
    v = sorted(v)
    return v[len(v) // 2] if len(v) % 2 else (v[len(v) // 2 - 1] + v[len(v) // 2]) / 2


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 5000
    base = os.path.join(ROOT, "build", "bench", str(n))
    pristine = os.path.join(base, "pristine")
    if not os.path.isdir(pristine):
        sys.exit(f"safe_groups: no {pristine}; run bench/run {n} first")
    os.makedirs(BUILD, exist_ok=True)
    program = os.path.join(BUILD, "floor_safe_rewrite")
    subprocess.run(["cc", "-O2", "-o", program, os.path.join(ROOT, "bench", "floor_safe_rewrite.c")], check=True)
    folder, log = os.path.join(base, "floor"), os.path.join(base, "floor_safe.log")
    times = {w: [] for _, w in VARIANTS}
    for rep in range(REPEAT):
        start = rep % len(VARIANTS)
        for _, without in VARIANTS[start:] + VARIANTS[:start]:
            subprocess.run(["rm", "-rf", folder], check=True)
            subprocess.run(["cp", "-a", pristine, folder], check=True)
            if os.path.exists(log):
                os.remove(log)
            times[without].append(cpu([program] + (["-w", without] if without else []) + [folder, log]))
    print(f"N={n}, {REPEAT} rounds; processor time, median, and the median of the per-round ratios to "
          "the whole floor [lowest-highest]:\n")
    print("| floor_safe_rewrite | CPU | / all kept |")
    print("|---|---|---|")
    for label, without in VARIANTS:
        r = [x / y for x, y in zip(times[without], times[""])]
        print(f"| {label} | {median(times[without]):.2f} s | {median(r):.2f}x [{min(r):.2f}-{max(r):.2f}] |")


if __name__ == "__main__":
    main()
