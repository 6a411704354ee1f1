#!/usr/bin/env python3
"""What a run makes, another user of the system may read.

A node's run under umask 022 tosses a packet into netmail, the points'
folder and a JAM base, packs mail into a zip bundle and a packet attached
as it is, writes flow files and the log. Each file of that kind must then
be readable by a user that is neither the run's nor in its group: an
editor, the points' software, binkd of user `ftn`. A second run rewrites a
message the sysop made 0640: it stays 0640.

As root the run is made as `nobody`, from a copy of the binary in a folder
under the system's temporary directory that nobody can reach, and a third
user (uid 65533) opens every file; otherwise the run is the test's own and
the files' mode bits must give others the right to read.
"""
import argparse
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import fido_files  # noqa: E402

RUNNER = 65534  # nobody
READER = 65533  # a user of no group of the runner's

CONFIG = """LOGFILE BINKLEY zelnor.log
MAINADDRESS 2:5020/1000 fidonet
BINKLEY YES
DATA ADDRESS US
2:5020/1000
#END# DATA
DATA ADDRESS OURPOINTS
2:5020/1000.*
#END# DATA
DATA ROUTING ROUTES
2:5030/0 2:5030/*
2:5020/2000 2:5020/2000
#END# DATA
PACKER ZIP zip -9 -q -j -m
DATA ADDRESSPACKER PACKERS
2:5030/* ZIP
#END# DATA
PKTAREA inbound INBOUND
FIDOAREA netmail NETMAIL
FIDOAREA points POINTS
MKAREA J jam/netmail SYSOPMAIL
PKTAREA pack PACK
BINKAREA outbound OUTBOUND
SCAN INBOUND
SELECTTO OURPOINTS &!US
MOVE POINTS
#END# SELECTTO
SELECTTO US
COPYAREA SYSOPMAIL
#END# COPYAREA
MOVE NETMAIL
#END# SELECTTO
SETROUTING ROUTES
MOVE PACK
#END# SCAN
PACKPKT PACK OUTBOUND PACKERS ROUTES
"""

REWRITE = """LOGFILE BINKLEY zelnor.log
MAINADDRESS 2:5020/1000 fidonet
FIDOAREA netmail NETMAIL
SCAN NETMAIL
CHANGEATTR ATTRIBUTE HOLD
#END# SCAN
"""

# (what, folder, pattern of its names): each kind must be found at least
# once.
KINDS = [
    ("netmail", "netmail", r"\d+\.msg"),
    ("points' mail", "points", r"\d+\.msg"),
    ("JAM files", "jam", r"netmail\.(jhr|jdt|jdx)"),
    ("packet", "pack", r".*\.pkt"),
    ("bundle", "pack", r".*\.(mo|tu|we|th|fr|sa|su)[0-9a-z]"),
    ("flow files", "outbound", r".*\.flo"),
    ("log", ".", r"zelnor\.log"),
]


def inbound_packet():
    us = (2, 5020, 1000)
    hub = (2, 5020, 100)
    messages = b""
    for to, dest in (("Sysop", (2, 5020, 1000)), ("Point", (2, 5020, 1000, 7)), ("Olga", (2, 5030, 1)),
                     ("Ivan", (2, 5020, 2000))):
        kludges = "\x01INTL %d:%d/%d 2:5020/100\r" % dest[:3]
        if len(dest) == 4:
            kludges += "\x01TOPT %d\r" % dest[3]
        messages += fido_files.packed_message(hub, dest, to, "Hub", "hello", kludges + "Hello\r")
    return fido_files.packet(hub, us, messages)


def run(binary, home, as_root):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TZ": "UTC", "LANG": "C", "Zelnor": home}
    for k in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        if k in os.environ:
            env[k] = os.environ[k]
    extra = {"user": RUNNER, "group": RUNNER, "extra_groups": []} if as_root else {}
    return subprocess.run([binary], cwd=home, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          umask=0o022, timeout=300, **extra)


def readable_by_other(paths, as_root):
    """The paths another user cannot read (as root: opened as READER)."""
    if not as_root:
        return [p for p in paths if not os.stat(p).st_mode & stat.S_IROTH]
    # The system's shell, which every user may run (the test's Python may
    # lie in a folder of root's own).
    script = 'for p; do head -c 1 "$p" >/dev/null 2>&1 || echo "$p"; done'
    done = subprocess.run(["/bin/sh", "-c", script, "sh"] + paths, stdout=subprocess.PIPE, cwd="/",
                          user=READER, group=READER, extra_groups=[])
    return done.stdout.decode().split()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    args = parser.parse_args()
    if not shutil.which("zip"):
        print("skipped: zip is not installed (Debian package zip)")
        return 77
    as_root = os.geteuid() == 0
    problems = []
    # Under /tmp, not TMPDIR: the other users must reach the folder, and
    # TMPDIR may lie in a folder only its owner can enter.
    top = tempfile.mkdtemp(prefix="zelnor-modes-", dir="/tmp" if os.path.isdir("/tmp") else None)
    try:
        os.chmod(top, 0o755)
        binary = os.path.join(top, "zelnor")
        shutil.copy2(os.path.abspath(args.binary), binary)
        os.chmod(binary, 0o755)
        home = os.path.join(top, "node")
        for folder in ("inbound", "netmail", "points", "jam", "pack", "outbound"):
            os.makedirs(os.path.join(home, folder))
        fido_files.write(os.path.join(home, "Zelnor.cfg"), CONFIG)
        fido_files.write(os.path.join(home, "inbound", "0a1b2c3d.pkt"), inbound_packet())
        if as_root:
            for folder, dirs, files in os.walk(home):
                for name in dirs + files + [""]:
                    os.chown(os.path.join(folder, name), RUNNER, RUNNER)
        done = run(binary, home, as_root)
        if done.returncode != 0:
            problems.append("the run ended with %d: %s" % (done.returncode, done.stdout.decode("latin-1")[-800:]))

        made = []
        for what, folder, pattern in KINDS:
            found = [os.path.join(home, folder, n) for n in sorted(os.listdir(os.path.join(home, folder)))
                     if re.fullmatch(pattern, n.lower())]
            if not found:
                problems.append("no %s made" % what)
            made += found
        for path in readable_by_other(made, as_root):
            problems.append("another user cannot read %s (mode %o)" % (os.path.relpath(path, home),
                                                                     stat.S_IMODE(os.stat(path).st_mode)))
        for path in made:
            mode = stat.S_IMODE(os.stat(path).st_mode)
            if mode & 0o022:
                problems.append("%s is writable by others (mode %o)" % (os.path.relpath(path, home), mode))

        # The sysop keeps a message to himself: a rewrite leaves it so.
        fido_files.write(os.path.join(home, "Zelnor.cfg"), REWRITE)
        mail = [os.path.join(home, "netmail", n) for n in os.listdir(os.path.join(home, "netmail"))]
        for path in mail:
            os.chmod(path, 0o640)
        before = {p: open(p, "rb").read() for p in mail}
        done = run(binary, home, as_root)
        if done.returncode != 0:
            problems.append("the rewriting run ended with %d" % done.returncode)
        for path in mail:
            if not os.path.exists(path) or open(path, "rb").read() == before[path]:
                problems.append("%s was not rewritten" % os.path.relpath(path, home))
            elif stat.S_IMODE(os.stat(path).st_mode) != 0o640:
                problems.append("a rewrite made %s %o, not 640" % (os.path.relpath(path, home),
                                                                   stat.S_IMODE(os.stat(path).st_mode)))
    finally:
        shutil.rmtree(top, ignore_errors=True)
    for problem in problems:
        print(problem)
    print("%d passed, %d failed" % (0 if problems else 1, 1 if problems else 0))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
