# Every message of NETMAIL carries this system's Via line exactly once.
import os
import sys

names = sorted(n for n in os.listdir("NETMAIL") if n.lower().endswith(".msg"))
bad = []
for name in names:
    with open(os.path.join("NETMAIL", name), "rb") as f:
        count = f.read().count(b"\x01Via 2:240/100 @")
    if count != 1:
        bad.append("%s: %d Via lines of 2:240/100" % (name, count))
if len(names) < 50:
    bad.append("only %d messages were delivered" % len(names))
if bad:
    print("%d of %d messages are wrong:" % (len(bad), len(names)))
    print("\n".join(bad[:20]))
    sys.exit(1)
