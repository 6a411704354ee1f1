#!/usr/bin/env python3
"""How fast a nodelist index compiles: whole `zelnor /N` runs against
crashlist (Debian package crashmail) on copies of the same nodelists; and
how long a NODELIST lookup takes.

    python3 bench/nodelist_compile.py --binary build/release/app/zelnor

Every round runs, side by side, each program --runs times in a row (20 by
default) on each list: `zelnor /N` (the whole compile), crashlist (its
whole compile), Zelnor's start-up alone (`zelnor /?`, which reads no
configuration) and a floor (`/bin/true`: what starting any program costs
here). --rounds rounds (default 5); reported are the medians of the
per-round ratios to crashlist with their spread (lowest to highest). The
target: Zelnor's start-up at most 1.2x crashlist's whole compile.

The lookup time comes from two scans of a folder of 10,000 netmails to
random addresses (half of them listed nodes of NODELIST.299) in each
round: one with 20 SELECTTOs of the nodelist, one without; the
difference of their processor times, divided by the 200,000 lookups, is
one lookup.
"""
import random
import struct
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# How many times a message is looked up in the nodelist (one SELECTTO each).
LOOKUPS = 20

LISTS = ["nodelist/mithgol-2014/NODELIST.122", "nodelist/gossiped-2024/NODELIST.299"]


def repeat(command, cwd, env, runs):
    """Runs the command `runs` times in a row; seconds per run."""
    start = time.perf_counter()
    for _ in range(runs):
        proc = subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if proc.returncode != 0 and command[-1] != "/?":  # the help ends with 1
            sys.exit("%s failed (%d): %s" % (" ".join(command), proc.returncode, proc.stderr.decode(errors="replace")))
    return (time.perf_counter() - start) / runs


def spread(values):
    values = sorted(values)
    return "%.2fx [%.2f-%.2f]" % (statistics.median(values), values[0], values[-1])


def ensure_crashlist():
    if shutil.which("crashlist"):
        return True
    if os.geteuid() == 0:
        subprocess.run(["apt-get", "install", "-y", "-qq", "crashmail"], check=False)
    return shutil.which("crashlist") is not None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--fixtures", default=os.environ.get("ZELNOR_FIXTURES", "/work/shared/fixtures"))
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    if not ensure_crashlist():
        sys.exit("crashlist is not installed (apt-get install crashmail)")

    for rel in LISTS:
        source = os.path.join(args.fixtures, rel)
        name = os.path.basename(source)
        with open(source, "rb") as f:
            lines = f.read().count(b"\n")
        with tempfile.TemporaryDirectory(prefix="zelnor-bench-") as scratch:
            ours = os.path.join(scratch, "zelnor")
            theirs = os.path.join(scratch, "crashlist")
            os.makedirs(ours)
            os.makedirs(theirs)
            shutil.copyfile(source, os.path.join(ours, name))
            shutil.copyfile(source, os.path.join(theirs, name))
            with open(os.path.join(scratch, "Zelnor.cfg"), "w") as cfg:
                cfg.write("LOGFILE zelnor.log\nMAINADDRESS 2:240/100\n"
                          "DATA NODELIST NL\nZLN 2 %s %s\n#END# DATA\n" % (ours, name))
            with open(os.path.join(theirs, "cmnodelist.prefs"), "w") as prefs:
                prefs.write(name + "\n")
            env = {"PATH": os.environ.get("PATH", ""), "TZ": "UTC", "LANG": "C", "Zelnor": scratch}
            programs = {"zelnor /N": [binary, "/N"], "crashlist": ["crashlist", theirs],
                        "zelnor start-up": [binary, "/?"], "floor": ["/bin/true"]}
            times = {k: [] for k in programs}
            for rnd in range(args.rounds):
                keys = list(programs)
                keys = keys[rnd % len(keys):] + keys[:rnd % len(keys)]
                for k in keys:
                    times[k].append(repeat(programs[k], scratch, env, args.runs))
            with open(os.path.join(scratch, "zelnor.log"), "rb") as log:
                if b"Compiling Nodelist : " not in log.read():
                    sys.exit("zelnor did not compile " + name)
        print("%s, %d lines, %d rounds of %d runs each:" % (name, lines, args.rounds, args.runs))
        for k in programs:
            print("  %-16s %6.2f ms a run" % (k, statistics.median(times[k]) * 1000))
        for k in ("zelnor /N", "zelnor start-up", "floor"):
            print("  %s / crashlist: %s" % (k, spread([a / b for a, b in zip(times[k], times["crashlist"])])))
    match_rate(binary, args.fixtures, rounds=args.rounds)
    return 0


def write_netmails(folder, addresses):
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    for number, (net, node) in enumerate(addresses, 1):
        header = struct.pack("<36s36s72s20s13H", b"Bench", b"Sysop", b"Lookup", b"01 Jan 24  00:00:00",
                             0, node, 100, 0, 240, net, 2, 2, 0, 0, 0, 0x0101, 0)
        text = b"\x01INTL 2:%d/%d 2:240/100\rHello\r\x00" % (net, node)
        with open(os.path.join(folder, "%d.msg" % number), "wb") as f:
            f.write(header + text)


def match_rate(binary, fixtures, count=10000, rounds=5):
    source = os.path.join(fixtures, "nodelist/gossiped-2024/NODELIST.299")
    listed = []
    net = None
    with open(source, "rb") as f:
        for raw in f:
            fields = raw.split(b",")
            if fields[0].lower() in (b"host", b"region", b"zone") and len(fields) > 1:
                net = int(fields[1])
            elif net is not None and len(fields) > 1 and fields[1].isdigit() and not raw.startswith(b";"):
                listed.append((net, int(fields[1])))
    rng = random.Random(1)
    addresses = [rng.choice(listed) if i % 2 == 0 else (rng.randrange(1, 6000), rng.randrange(1, 6000))
                 for i in range(count)]
    with tempfile.TemporaryDirectory(prefix="zelnor-bench-") as scratch:
        lists = os.path.join(scratch, "nodelist")
        os.makedirs(lists)
        shutil.copyfile(source, os.path.join(lists, "NODELIST.299"))
        env = {"PATH": os.environ.get("PATH", ""), "TZ": "UTC", "LANG": "C", "Zelnor": scratch}
        head = ("LOGFILE zelnor.log\nMAINADDRESS 2:240/100\nDATA NODELIST NL\nZLN 2 %s NODELIST.299\n"
                "#END# DATA\nFIDOAREA NETMAIL NETMAIL\nSCAN NETMAIL\n" % lists)
        configs = {"plain": head + "#END# SCAN\n",
                   "select": head + "SELECTTO NL\n#END# SELECTTO\n" * LOOKUPS + "#END# SCAN\n"}
        spent = []
        for _ in range(rounds):
            took = {}
            for kind, text in configs.items():
                with open(os.path.join(scratch, "Zelnor.cfg"), "w") as cfg:
                    cfg.write(text)
                write_netmails(os.path.join(scratch, "NETMAIL"), addresses)
                # Processor time: the scans' writes make their elapsed times
                # move far more than the lookups weigh.
                proc = subprocess.Popen([binary], cwd=scratch, env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
                _, status, usage = os.wait4(proc.pid, 0)
                took[kind] = usage.ru_utime + usage.ru_stime
                if os.waitstatus_to_exitcode(status) != 0:
                    sys.exit("zelnor failed (%d) with the %s scan" % (os.waitstatus_to_exitcode(status), kind))
            spent.append((took["select"] - took["plain"]) / (count * LOOKUPS) * 1e6)
    spent.sort()
    print("Lookups: %d addresses through NODELIST.299, %d times each, %d rounds: %.2f us a lookup [%.2f-%.2f]"
          % (count, LOOKUPS, rounds, statistics.median(spent), spent[0], spent[-1]))


if __name__ == "__main__":
    sys.exit(main())
