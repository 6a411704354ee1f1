#!/usr/bin/env python3
"""Benchmark: tossing packets of netmail into a *.msg netmail folder.

    bench/toss_packets.py [N [PACKETS]]   N netmails (default 50000) in
                                          PACKETS packets (default 500)

In one run: a Release build (build/release), N netmails written by
bench/make_netmail.py into PACKETS type 2 packets with 8-hex-digit .pkt
names, then, side by side BENCH_REPEAT times (default 3) on fresh copies:

  - Zelnor: a SCAN of a PKTAREA on the packet folder with MOVE into a
    FIDOAREA (every packet is left empty and deleted);
  - crashmail TOSSDIR on the same packets (NOROUTE, no dupe check) into its
    *.msg netmail area.

The best time of each is reported as messages per second, with the peak
memory of each (GNU time's figure where /usr/bin/time is installed). Then
Zelnor's peak memory for the same N netmails in 50 and in 5,000 packets,
which must not grow with the number of packets, and for 500 netmails in 50
packets, which shows what the size of the folder adds. crashmail is installed when missing and possible; without
it only Zelnor's figures are printed. Work files lie in build/bench-toss/.
This is no test: script/test never runs it.
"""
import os
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import make_netmail  # noqa: E402

BUILD = os.path.join(ROOT, "build", "release")
WORK = os.path.join(ROOT, "build", "bench-toss")
REPEAT = int(os.environ.get("BENCH_REPEAT", "3"))


def say(text):
    print(text, flush=True)


def build():
    say("Building the Release binary in build/release ...")
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DZELNOR_TESTS=OFF"], stdout=subprocess.DEVNULL, check=True)
    subprocess.run(["cmake", "--build", BUILD, "-j3"], stdout=subprocess.DEVNULL, check=True)
    for folder, _, files in os.walk(BUILD):
        if "zelnor" in files and os.access(os.path.join(folder, "zelnor"), os.X_OK):
            return os.path.join(folder, "zelnor")
    sys.exit("bench: no zelnor binary in build/release")


def have_crashmail():
    if shutil.which("crashmail") is None and os.geteuid() == 0 and shutil.which("apt-get"):
        say("Installing crashmail ...")
        subprocess.run(["apt-get", "install", "-y", "-qq", "crashmail"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    return shutil.which("crashmail") is not None


def write_packets(folder, n, packets):
    """n netmails spread evenly over `packets` packets named <8 hex>.pkt."""
    os.makedirs(folder, exist_ok=True)
    i = 1
    for serial in range(1, packets + 1):
        count = n // packets + (1 if serial <= n % packets else 0)
        parts = [make_netmail.packet_header(serial)]
        for _ in range(count):
            parts.append(make_netmail.packet_message(i))
            i += 1
        parts.append(b"\0\0")
        with open(os.path.join(folder, "%08x.pkt" % (0xbe000000 + serial)), "wb") as f:
            f.write(b"".join(parts))


def pristine_packets(n, packets):
    folder = os.path.join(WORK, "packets-%d-%d" % (n, packets))
    marker = folder + ".done"
    if not os.path.exists(marker):
        shutil.rmtree(folder, ignore_errors=True)
        say(f"Writing {n} netmails in {packets} packets ...")
        write_packets(folder, n, packets)
        open(marker, "w").close()
    return folder


def fresh(pristine, target):
    shutil.rmtree(target, ignore_errors=True)
    subprocess.run(["cp", "-a", pristine, target], check=True)


GNU_TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None


def timed(cmd, cwd=None, env=None):
    """Runs cmd; (seconds, peak resident memory in KiB, processor seconds).

    The peak memory comes from GNU time when it is installed: the rusage of
    a child forked from this Python process counts Python's own pages from
    before the exec (about 20 MiB), which would hide the program's."""
    os.sync()
    memory_file = os.path.join(WORK, "peak-memory")
    wrapped = [GNU_TIME, "-f", "%M", "-o", memory_file] + cmd if GNU_TIME else cmd
    start = time.monotonic()
    proc = subprocess.Popen(wrapped, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.monotonic() - start
    err = proc.stderr.read().decode(errors="replace")
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"bench: {' '.join(cmd)} failed: {err}")
    peak = usage.ru_maxrss
    if GNU_TIME:
        with open(memory_file) as f:
            peak = int(f.read().split()[-1])
    return elapsed, peak, usage.ru_utime + usage.ru_stime


def count_msgs(folder):
    return len([f for f in os.listdir(folder) if f.lower().endswith(".msg")])


class Zelnor:
    def __init__(self, binary, base):
        self.binary = binary
        self.home = os.path.join(base, "zelnor")
        self.inbound = os.path.join(self.home, "INBOUND")
        self.netmail = os.path.join(self.home, "NETMAIL")
        shutil.rmtree(self.home, ignore_errors=True)
        os.makedirs(self.netmail)
        os.makedirs(self.inbound)
        with open(os.path.join(self.home, "Zelnor.cfg"), "w") as f:
            f.write("LOGFILE zelnor.log\nMAINADDRESS 2:240/100\nFIDOAREA NETMAIL NETMAIL\n"
                    "PKTAREA INBOUND PACKETS\nSCAN PACKETS\nMOVE NETMAIL\n#END# SCAN\n")
        self.env = dict(os.environ, Zelnor=self.home, LANG="C")
        self.env.pop("LC_ALL", None)
        # The first run compiles the configuration; it does not count.
        timed([self.binary], cwd=self.home, env=self.env)

    def run(self, pristine):
        fresh(pristine, self.inbound)
        shutil.rmtree(self.netmail)
        os.makedirs(self.netmail)
        for name in os.listdir(self.home):
            if name.lower() == "zelnor.log":
                os.unlink(os.path.join(self.home, name))
        result = timed([self.binary], cwd=self.home, env=self.env)
        left = os.listdir(self.inbound)
        if left:
            sys.exit(f"bench: Zelnor left {len(left)} packet(s) behind")
        return result, count_msgs(self.netmail)


class Crashmail:
    def __init__(self, base):
        self.base = os.path.join(base, "cm")
        shutil.rmtree(self.base, ignore_errors=True)
        for sub in ("in", "out", "tmp", "net", "bad"):
            os.makedirs(os.path.join(self.base, sub))
        self.prefs = os.path.join(self.base, "crashmail.prefs")
        b = self.base
        with open(self.prefs, "w") as f:
            f.write('SYSOP "Bench Sysop"\n'
                    f'LOGFILE "{b}/crashmail.log"\nLOGLEVEL 1\nDEFAULTZONE 2\n'
                    f'INBOUND "{b}/in"\nOUTBOUND "{b}/out"\nTEMPDIR "{b}/tmp"\n'
                    f'CREATEPKTDIR "{b}/tmp"\nPACKETDIR "{b}/out"\n'
                    f'STATSFILE "{b}/crashmail.stats"\nDUPEMODE IGNORE\nNOROUTE\n'
                    'AKA 2:240/100.0\nDOMAIN "FidoNet"\n'
                    f'NETMAIL "NETMAIL" 2:240/100.0 MSG "{b}/net"\n'
                    f'AREA "BAD" 2:240/100.0 MSG "{b}/bad"\n')

    def run(self, pristine):
        inbound = os.path.join(self.base, "in")
        fresh(pristine, inbound)
        for sub in ("net", "bad"):
            shutil.rmtree(os.path.join(self.base, sub))
            os.makedirs(os.path.join(self.base, sub))
        result = timed(["crashmail", "SETTINGS", self.prefs, "TOSSDIR", inbound, "NOSECURITY"])
        return result, count_msgs(os.path.join(self.base, "net"))


def rate(n, result):
    return f"{result[0]:.2f} s, {n / result[0]:,.0f} msg/s"


def main():
    args = [int(a) for a in sys.argv[1:3]]
    n = args[0] if args else 50000
    packets = args[1] if len(args) > 1 else 500
    if n < 1 or packets < 1 or packets > n:
        sys.exit(__doc__)
    os.makedirs(WORK, exist_ok=True)
    binary = build()
    crashmail = have_crashmail()
    base = os.path.join(WORK, "run")
    zelnor = Zelnor(binary, base)
    cm = Crashmail(base) if crashmail else None
    pristine = pristine_packets(n, packets)

    best = {}

    def keep(key, outcome):
        result, stored = outcome
        if stored != n:
            sys.exit(f"bench: {key} stored {stored} of {n} messages")
        old = best.get(key, (float("inf"), 0, float("inf")))
        best[key] = (min(result[0], old[0]), max(result[1], old[1]), min(result[2], old[2]))

    for rep in range(REPEAT):
        say(f"Round {rep + 1} of {REPEAT}: {n} netmails in {packets} packets, Zelnor then crashmail ...")
        keep("zelnor", zelnor.run(pristine))
        if cm:
            keep("crashmail", cm.run(pristine))

    # The same netmails in 50 and in 5,000 packets: the memory must not grow
    # with the number of packets. A small run shows what the folder's size
    # adds (its listing is kept in memory).
    memory = {}
    for count, total in ((50, n), (5000, n), (50, 500)):
        if count > total:
            continue
        say(f"Zelnor's memory for {total} netmails in {count} packets ...")
        result, stored = zelnor.run(pristine_packets(total, count))
        if stored != total:
            sys.exit(f"bench: Zelnor stored {stored} of {total} messages")
        memory[(count, total)] = result

    say(f"\n{n} netmails in {packets} packets, tossed into a *.msg folder; best of {REPEAT}:\n")
    say("| tosser | time, rate | processor time | peak memory |")
    say("|---|---|---|---|")
    for key, label in (("zelnor", "Zelnor SCAN of a PKTAREA, MOVE into a FIDOAREA"),
                       ("crashmail", "crashmail TOSSDIR")):
        if key in best:
            r = best[key]
            say(f"| {label} | {rate(n, r)} | {r[2]:.2f} s | {r[1] / 1024:.1f} MiB |")
    if "crashmail" in best:
        say(f"\nZelnor's rate is {best['crashmail'][0] / best['zelnor'][0]:.2f}x crashmail's.")
    else:
        say("\n(crashmail is not installed: no comparison)")
    say("\nZelnor's peak memory by number of packets:\n")
    say(f"- {packets} packets, {n} messages: {best['zelnor'][1] / 1024:.1f} MiB (above)")
    for (count, total), r in memory.items():
        say(f"- {count} packets, {total} messages: {r[1] / 1024:.1f} MiB ({rate(total, r)})")
    say(f"\nMachine: {os.cpu_count()} cores; {os.uname().sysname} {os.uname().release}")


if __name__ == "__main__":
    main()
