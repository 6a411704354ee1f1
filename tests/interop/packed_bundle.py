#!/usr/bin/env python3
"""Packets that PACKPKT packs with zip come out of the bundle whole: unzip
unpacks it and crashmail, a real tosser, tosses every message intact.

Usage: packed_bundle.py ZELNOR_BINARY SOURCE_DIR SCRATCH
Skips (exit 0, saying so) when zip, unzip or crashmail is not installed.
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import peers  # noqa: E402

binary, source, scratch = sys.argv[1:4]
missing = [p for p in ("zip", "unzip", "crashmail") if shutil.which(p) is None]
crashmail = shutil.which("crashmail")
if missing:
    print("%s not installed: skipped" % ", ".join(missing))
    sys.exit(77)

shutil.rmtree(scratch, ignore_errors=True)
for sub in ("NETMAIL", "tossed", "bad", "tmp", "outbound", "unpacked", "ATTACH"):
    os.makedirs(os.path.join(scratch, sub))
# The pack directory is named in full in attach subjects: a short path.
pack = tempfile.mkdtemp(prefix="zp", dir="/tmp")
inputs = os.path.join(source, "tests", "e2e", "cases", "pktarea-move-into-folder", "expected", "NETMAIL")
originals = sorted(f for f in os.listdir(inputs) if f.endswith(".msg"))
for name in originals:
    shutil.copy(os.path.join(inputs, name), os.path.join(scratch, "NETMAIL", name))


try:
    with open(os.path.join(scratch, "Zelnor.cfg"), "w") as cfg:
        cfg.write("LOGFILE zelnor.log\nMAINADDRESS 2:240/1\nFIDOAREA NETMAIL NETMAIL\n"
                  "FIDOAREA ATTACH ATTACH\nPKTAREA %s PACKETS\nPACKER ZIP zip -j -m\n"
                  "DATA ADDRESSPACKER AP\n*:*/* ZIP\n#END# DATA\n"
                  "SCAN NETMAIL\nMOVE PACKETS\n#END# SCAN\nPACKPKT PACKETS ATTACH AP\n" % pack)
    env = dict(os.environ, Zelnor=scratch)
    run = subprocess.run([binary], cwd=scratch, env=env, capture_output=True)
    if run.returncode != 0:
        print(run.stdout.decode("latin-1"))
        sys.exit("zelnor failed with exit code %d" % run.returncode)
    bundles = [f for f in os.listdir(pack) if not f.endswith(".pkt")]
    if not bundles or [f for f in os.listdir(pack) if f.endswith(".pkt")]:
        sys.exit("not every packet was packed: %s" % os.listdir(pack))
    for bundle in bundles:
        subprocess.run(["unzip", "-q", "-o", "-d", os.path.join(scratch, "unpacked"), os.path.join(pack, bundle)],
                       check=True)
finally:
    shutil.rmtree(pack, ignore_errors=True)

wanted = [(name, peers.msg_kept_parts(os.path.join(inputs, name))) for name in originals]
sys.exit(peers.tossed_intact(crashmail, scratch, os.path.join(scratch, "unpacked"), wanted))
