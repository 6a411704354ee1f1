#!/usr/bin/env python3
"""Netmail that crashmail tossed into a JAM base, read by Zelnor and stored
into a *.MSG folder and a packet, keeps what crashmail wrote: the subject
(a file attach's subject once, not once more from its enclosed-file
subfield) and both whole addresses, zones and points, although neither
store holds zones or points in its header and no ADDINTL runs.

Usage: crashmail_jam_netmail.py ZELNOR_BINARY SOURCE_DIR SCRATCH
crashmail only writes the JAM base here: the one named by ZELNOR_CRASHMAIL,
else the one msgbase_tests rebuilt in this build tree, else the installed
one. Skips (exit 77, saying so) when there is none.
"""
import os
import re
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import peers  # noqa: E402

binary, source, scratch = sys.argv[1:4]
rebuilt = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(binary))), "msgbase", "crashmail-rebuilt",
                       "crashmail")
crashmail = next((c for c in (os.environ.get("ZELNOR_CRASHMAIL"), rebuilt, shutil.which("crashmail"))
                  if c and os.access(c, os.X_OK)), None)
if crashmail is None:
    print("skipped: crashmail is not installed (Debian package crashmail)")
    sys.exit(peers.SKIP)

# (flags, from, to, attribute word, subject, text): what crashmail tosses.
MESSAGES = [
    ((46, 3, 90, 0), (2, 240, 100, 0), 0x0011, b"README.TXT", b"File for you"),
    ((46, 3, 90, 5), (2, 240, 100, 0), 0x0001, b"Between zones", b"From a point of zone 46"),
    ((2, 240, 5, 3), (2, 240, 100, 0), 0x0001, b"Same zone", b"From a point of our zone"),
]


def packet(messages):
    """A type 2+ packet from 46:3/90 to 2:240/100 holding `messages`."""
    head = (struct.pack("<12H", 90, 100, 2026, 11, 17, 10, 0, 0, 0, 2, 3, 240) + bytes([0xFE, 0]) + b"\0" * 8 +
            struct.pack("<3H", 46, 2, 0) + bytes([0, 1, 0, 0]) + struct.pack("<5H", 1, 46, 2, 0, 0) + b"\0" * 4)
    body = b""
    for n, (orig, dest, attr, subject, text) in enumerate(messages, 1):
        kludges = b"\x01INTL %d:%d/%d %d:%d/%d\r" % (dest[:3] + orig[:3])
        if orig[3]:
            kludges += b"\x01FMPT %d\r" % orig[3]
        kludges += b"\x01MSGID: %d:%d/%d.%d %08x\r" % (orig + (n,))
        body += (struct.pack("<7H", 2, orig[2], dest[2], orig[1], dest[1], attr, 0) + b"17 Dec 26  10:00:00\0" +
                 b"Sysop\0Anna Berg\0" + subject + b"\0" + kludges + text + b"\r\0")
    return head + body + b"\0\0"


def read_back(net_node, text):
    """The whole addresses a reader takes from a stored message: net and
    node from the header, zones from INTL, points from FMPT and TOPT."""
    (onet, onode), (dnet, dnode) = net_node
    intl = re.search(rb"\x01INTL (\d+):(\d+)/(\d+) (\d+):(\d+)/(\d+)\r", text)
    fmpt = re.search(rb"\x01FMPT (\d+)\r", text)
    topt = re.search(rb"\x01TOPT (\d+)\r", text)
    dzone, ozone = (int(intl.group(1)), int(intl.group(4))) if intl else (2, 2)
    return ((ozone, onet, onode, int(fmpt.group(1)) if fmpt else 0),
            (dzone, dnet, dnode, int(topt.group(1)) if topt else 0))


def folder_messages(folder):
    out = []
    for name in sorted(os.listdir(folder), key=lambda n: int(n.split(".")[0]) if n[0].isdigit() else 0):
        if not name.endswith(".msg"):
            continue
        data = peers.read(os.path.join(folder, name))
        subject = data[72:144].split(b"\0")[0]
        dnode, onode, _, onet, dnet = struct.unpack_from("<5H", data, 166)
        out.append((subject,) + read_back(((onet, onode), (dnet, dnode)), data[190:].split(b"\0")[0]))
    return out


def packet_messages(folder):
    out = []
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".pkt"):
            continue
        data, pos = peers.read(os.path.join(folder, name)), 58
        while pos + 34 <= len(data) and struct.unpack_from("<H", data, pos)[0] == 2:
            onode, dnode, onet, dnet = struct.unpack_from("<4H", data, pos + 2)
            fields = data[pos + 34:].split(b"\0", 4)
            pos += 34 + sum(len(f) + 1 for f in fields[:4])
            out.append((fields[2],) + read_back(((onet, onode), (dnet, dnode)), fields[3]))
    return out


shutil.rmtree(scratch, ignore_errors=True)
for sub in ("JAM", "NETMAIL", "OUT"):
    os.makedirs(os.path.join(scratch, sub))
with peers.crashmail_folder() as c:
    for sub in ("in", "out", "tmp", "jam", "bad"):
        os.makedirs(os.path.join(c, sub))
    with open(os.path.join(c, "in", "0000abcd.pkt"), "wb") as f:
        f.write(packet(MESSAGES))
    with open(os.path.join(c, "cm.prefs"), "w") as f:
        f.write(f'SYSOP "Sysop"\nLOGFILE "{c}/cm.log"\nLOGLEVEL 6\nDEFAULTZONE 2\nINBOUND "{c}/in"\n'
                f'OUTBOUND "{c}/out"\nTEMPDIR "{c}/tmp"\nCREATEPKTDIR "{c}/tmp"\nPACKETDIR "{c}/out"\n'
                f'STATSFILE "{c}/cm.stats"\nAKA 2:240/100\nDOMAIN "FidoNet"\n'
                f'NETMAIL "NETMAIL" 2:240/100 JAM "{c}/jam/netmail"\nAREA "BAD" 2:240/100 JAM "{c}/jam/bad"\n')
    toss = subprocess.run([crashmail, "SETTINGS", os.path.join(c, "cm.prefs"), "TOSS", "NOSECURITY"],
                          capture_output=True, timeout=60, env=dict(os.environ, TZ="UTC"))
    for name in os.listdir(os.path.join(c, "jam")):
        if name.startswith("netmail."):
            shutil.copy(os.path.join(c, "jam", name), os.path.join(scratch, "JAM", name))
    for name in ("cm.log", "cm.prefs"):
        shutil.copy(os.path.join(c, name), os.path.join(scratch, name))
if not os.path.exists(os.path.join(scratch, "JAM", "netmail.jhr")):
    print(toss.stdout.decode("latin-1"))
    sys.exit("crashmail wrote no JAM base")

with open(os.path.join(scratch, "Zelnor.cfg"), "w") as cfg:
    cfg.write("LOGFILE zelnor.log\nMAINADDRESS 2:240/100\nMKAREA J JAM/NETMAIL CRASHMAIL\n"
              "FIDOAREA NETMAIL NETMAIL\nPKTAREA OUT PACKETS\n"
              "SCAN CRASHMAIL\nCOPYAREA NETMAIL\n#END# COPYAREA\nCOPYAREA PACKETS\n#END# COPYAREA\n#END# SCAN\n")
run = subprocess.run([binary], cwd=scratch, env=peers.zelnor_env(scratch), capture_output=True)
if run.returncode != 0:
    print(run.stdout.decode("latin-1"))
    sys.exit("zelnor failed with exit code %d" % run.returncode)

wanted = [(subject, orig, dest) for orig, dest, _, subject, _ in MESSAGES]
failed = 0
for store, got in (("*.MSG folder", folder_messages(os.path.join(scratch, "NETMAIL"))),
                   ("packet", packet_messages(os.path.join(scratch, "OUT")))):
    if sorted(got) != sorted(wanted):
        failed += 1
        print("%s: read back %s, crashmail wrote %s" % (store, got, wanted))
print("%d passed, %d failed" % (2 - failed, failed))
sys.exit(1 if failed else 0)
