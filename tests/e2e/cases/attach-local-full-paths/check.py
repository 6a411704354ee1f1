import os
import struct
import sys

RECEIVED = 0x0004
bad = []


def expect(path, text):
    if not os.path.exists(path) or open(path, newline="").read() != text:
        bad.append("wrong or missing: " + path)


def gone(path):
    if os.path.exists(path):
        bad.append("still there: " + path)


def attributes(path):
    return struct.unpack_from("<H", open(path, "rb").read(), 186)[0]


expect("out/A.ZIP", "old a\n")
expect("out/A.ZI0", "new a\n")
expect("in/A.ZIP", "new a\n")
expect("tick/T.ZIP", "old t\n")
expect("in/T.ZIP", "new t\n")
expect("kept/K1.ZIP", "k1\n")
expect("kept/K2.ZIP", "k2\n")
gone("in/K1.ZIP")
gone("in/K2.ZIP")
expect("in/TR.ZIP", "")
expect("pub/README.TXT", "old readme\n")
expect("pub/README.TX1", "new readme\n")
expect("pub/FILE.ZIP", "file\n")
expect("pub/files.bbs", "README.TX1   Anna Berg sent it\r\nFILE.ZIP     Anna Berg sent it\r\n")
expect("area/N.ZIP", "n\n")
gone("area/files.bbs")
if not attributes("fm/1.msg") & RECEIVED:
    bad.append("fm/1.msg without RECEIVED")
if attributes("fn/1.msg") & RECEIVED:
    bad.append("fn/1.msg with RECEIVED")
stored = sorted(os.listdir("cp"))
if stored != ["%d.msg" % n for n in range(1, 8)]:
    bad.append("cp holds " + " ".join(stored))
print("\n".join(bad))
sys.exit(1 if bad else 0)
