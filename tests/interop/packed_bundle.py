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

binary, source, scratch = sys.argv[1:4]
missing = [p for p in ("zip", "unzip", "crashmail") if shutil.which(p) is None]
crashmail = shutil.which("crashmail")
if missing:
    print("%s not installed: skipped" % ", ".join(missing))
    print("0 passed, 0 failed, 1 skipped")
    sys.exit(0)

shutil.rmtree(scratch, ignore_errors=True)
for sub in ("NETMAIL", "tossed", "bad", "tmp", "outbound", "unpacked", "ATTACH"):
    os.makedirs(os.path.join(scratch, sub))
# The pack directory is named in full in attach subjects: a short path.
pack = tempfile.mkdtemp(prefix="zp", dir="/tmp")
inputs = os.path.join(source, "tests", "e2e", "cases", "pktarea-move-into-folder", "expected", "NETMAIL")
originals = sorted(f for f in os.listdir(inputs) if f.endswith(".msg"))
for name in originals:
    shutil.copy(os.path.join(inputs, name), os.path.join(scratch, "NETMAIL", name))


def read_msg(path):
    data = open(path, "rb").read()
    head, body = data[:190], data[190:]
    fields = [head[0:36], head[36:72], head[72:144]]
    from_name, to_name, subject = (f.split(b"\0")[0] for f in fields)
    body = body.split(b"\0")[0]
    lines = [l for l in body.replace(b"\n", b"").split(b"\r") if l]
    kept = [l for l in lines if not l.startswith(b"\x01Via") and not l.startswith(b"\x01PATH")]
    return (from_name, to_name, subject, kept)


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

prefs = os.path.join(scratch, "crashmail.prefs")
with open(prefs, "w") as f:
    f.write('SYSOP "Sysop"\n'
            f'LOGFILE "{scratch}/crashmail.log"\nLOGLEVEL 1\nDEFAULTZONE 2\n'
            f'INBOUND "{scratch}/unpacked"\nOUTBOUND "{scratch}/outbound"\nTEMPDIR "{scratch}/tmp"\n'
            f'CREATEPKTDIR "{scratch}/tmp"\nPACKETDIR "{scratch}/outbound"\n'
            f'STATSFILE "{scratch}/crashmail.stats"\n'
            'AKA 2:240/100.0\nDOMAIN "FidoNet"\n'
            f'NETMAIL "NETMAIL" 2:240/100.0 MSG "{scratch}/tossed"\n'
            f'AREA "BAD" 2:240/100.0 MSG "{scratch}/bad"\n')
subprocess.run([crashmail, "SETTINGS", prefs, "TOSSDIR", os.path.join(scratch, "unpacked"), "NOSECURITY"],
               capture_output=True, timeout=60)

tossed = [read_msg(os.path.join(scratch, "tossed", f))
          for f in sorted(os.listdir(os.path.join(scratch, "tossed"))) if f.lower().endswith(".msg")]
failed = 0
for name in originals:
    want = read_msg(os.path.join(inputs, name))
    if want not in tossed:
        failed += 1
        print("not tossed intact:", name, want)
        print("tossed:", tossed)
print("%d passed, %d failed" % (len(originals) - failed, failed))
sys.exit(1 if failed else 0)
