#!/usr/bin/env python3
"""How fast a nodelist index compiles: whole `zelnor /N` runs against
crashlist (Debian package crashmail) on copies of the same nodelists.

    python3 bench/nodelist_compile.py --binary build/rel/app/zelnor

Each program compiles each list over and over for at least a second; the
report gives the nodelist lines per second of both and their ratio. The
target is a ratio of at least 1.0 (no slower than crashlist).
"""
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
    return 0


if __name__ == "__main__":
    sys.exit(main())
