#!/usr/bin/env python3
"""How fast a nodelist index compiles: whole `zelnor /N` runs against
crashlist (Debian package crashmail) on copies of the same nodelists; and
how many addresses per second a NODELIST item matches.

    python3 bench/nodelist_compile.py --binary build/rel/app/zelnor

Each program compiles each list over and over for at least a second; the
report gives the nodelist lines per second of both and their ratio. The
target is a ratio of at least 1.0 (no slower than crashlist).

The match rate comes from two scans of a folder of 10,000 netmails to
random addresses (half of them listed nodes of NODELIST.299): one with a
SELECTTO of the nodelist, one without; the difference is the time the
10,000 lookups took.
"""
import random
import struct
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

LISTS = ["nodelist/mithgol-2014/NODELIST.122", "nodelist/gossiped-2024/NODELIST.299"]


def repeat(command, cwd, env, min_seconds):
    """Runs the command until min_seconds have passed; runs per second."""
    runs = 0
    start = time.perf_counter()
    while True:
        proc = subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if proc.returncode != 0:
            sys.exit("%s failed (%d): %s" % (" ".join(command), proc.returncode, proc.stderr.decode(errors="replace")))
        runs += 1
        elapsed = time.perf_counter() - start
        if elapsed >= min_seconds:
            return runs / elapsed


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
    parser.add_argument("--seconds", type=float, default=1.0)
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
            zelnor_rate = repeat([binary, "/N"], scratch, env, args.seconds)
            with open(os.path.join(scratch, "zelnor.log"), "rb") as log:
                if b"Compiling Nodelist : " not in log.read():
                    sys.exit("zelnor did not compile " + name)
            crash_rate = repeat(["crashlist", theirs], scratch, env, args.seconds)
        print("%-13s %6d lines  zelnor /N %10.0f lines/s  crashlist %10.0f lines/s  ratio %.2f"
              % (name, lines, zelnor_rate * lines, crash_rate * lines, zelnor_rate / crash_rate))
    match_rate(binary, args.fixtures)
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


def match_rate(binary, fixtures, count=10000, repeats=3):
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
                   "select": head + "SELECTTO NL\n#END# SELECTTO\n#END# SCAN\n"}
        best = {}
        for kind, text in configs.items():
            with open(os.path.join(scratch, "Zelnor.cfg"), "w") as cfg:
                cfg.write(text)
            for _ in range(repeats):
                write_netmails(os.path.join(scratch, "NETMAIL"), addresses)
                start = time.perf_counter()
                proc = subprocess.run([binary], cwd=scratch, env=env, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.PIPE)
                elapsed = time.perf_counter() - start
                if proc.returncode != 0:
                    sys.exit("zelnor failed (%d) with the %s scan" % (proc.returncode, kind))
                best[kind] = min(best.get(kind, elapsed), elapsed)
    spent = best["select"] - best["plain"]
    rate = count / spent if spent > 0 else float("inf")
    print("Match: %d addresses through NODELIST.299 in %.3f s: %.0f per second" % (count, spent, rate))


if __name__ == "__main__":
    sys.exit(main())
