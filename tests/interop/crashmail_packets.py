#!/usr/bin/env python3
"""Packets written by PKTAREA are tossed by crashmail, a real tosser, and
every message arrives intact: names, subject, body and kludges.

Usage: crashmail_packets.py ZELNOR_BINARY SOURCE_DIR SCRATCH
Skips (exit 0, saying so) when crashmail is not installed.
"""
import os
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import peers  # noqa: E402

binary, source, scratch = sys.argv[1:4]
crashmail = shutil.which("crashmail")
if crashmail is None:
    print("crashmail is not installed: skipped")
    sys.exit(77)

shutil.rmtree(scratch, ignore_errors=True)
for sub in ("NETMAIL", "OUT", "tossed", "bad", "tmp", "outbound"):
    os.makedirs(os.path.join(scratch, sub))
inputs = os.path.join(source, "tests", "e2e", "cases", "pktarea-move-into-folder", "expected", "NETMAIL")
originals = sorted(f for f in os.listdir(inputs) if f.endswith(".msg"))
for name in originals:
    shutil.copy(os.path.join(inputs, name), os.path.join(scratch, "NETMAIL", name))

# Russian netmail in CP866: 0x80, 0x8A and 0x8D are the letters A, K and N,
# in the names, the subject, a kludge and at the ends of lines, the last one
# without a CR.
cp866 = os.path.join(scratch, "NETMAIL", "4.msg")
with open(cp866, "wb") as f:
    f.write(b"\x8f\xa5\xe2\xe0 \x88\xa2\xa0\xad\xae\xa2".ljust(36, b"\0"))
    f.write(b"\x80\xad\xad\xa0 \x8a\xae\xe1\xe2\xa8\xad\xa0".ljust(36, b"\0"))
    f.write(b"\x8d\xae\xa2\xae\xe1\xe2\xa8 \x8a\x80\x8d".ljust(72, b"\0"))
    f.write(b"17 Dec 26  07:00:00".ljust(20, b"\0"))
    f.write(struct.pack("<HHHHHHIIHHH", 0, 100, 5, 0, 240, 240, 0, 0, 0, 0, 0))
    f.write(b"\x01INTL 2:240/100 2:240/5\r\x01MSGID: 2:240/5 00000004\r"
            b"\x01X-NAME: \x8d\xa5\xa2\xae\xe1\xe2\xad\xae\xa9 \x8a\xa0\xad\xa0\xab\r"
            b"\x8f\xe0\xa8\xa2\xa5\xe2, \x80\xad\xad\xa0 \x8a\r\x8c\xae\xe1\xaa\xa2\xa0 \x8d\r"
            b"\x92\xa5\xe1\xe2 \x80\0")
originals.append("4.msg")


wanted = [(name, peers.msg_kept_parts(os.path.join(scratch, "NETMAIL", name))) for name in originals]

with open(os.path.join(scratch, "Zelnor.cfg"), "w") as cfg:
    cfg.write("LOGFILE zelnor.log\nMAINADDRESS 2:240/1\nFIDOAREA NETMAIL NETMAIL\n"
              "PKTAREA OUT PACKETS\nSCAN NETMAIL\nMOVE PACKETS\n#END# SCAN\n")
env = dict(os.environ, Zelnor=scratch)
run = subprocess.run([binary], cwd=scratch, env=env, capture_output=True)
if run.returncode != 0:
    print(run.stdout.decode("latin-1"))
    sys.exit("zelnor failed with exit code %d" % run.returncode)
packets = [f for f in os.listdir(os.path.join(scratch, "OUT")) if f.endswith(".pkt")]
if not packets:
    sys.exit("no packet was written")

sys.exit(peers.tossed_intact(crashmail, scratch, os.path.join(scratch, "OUT"), wanted))
