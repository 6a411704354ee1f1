import filecmp
import os
import shutil
import sys

bad = []
for root, _, files in os.walk("orig"):
    for name in files:
        kept = os.path.join(root, name)
        now = os.path.join("areas", os.path.relpath(kept, "orig"))
        if not os.path.exists(now) or not filecmp.cmp(kept, now, shallow=False):
            bad.append("message changed: " + now)
sentinel = open("sentinel.where").read()
if open(sentinel).read() != "keep me\n":
    bad.append("sentinel changed")
shutil.rmtree(os.path.dirname(sentinel))
if open("x").read() != "parent x\n":
    bad.append("x changed")
if open("inbound/-rf").read() != "dash\n":
    bad.append("inbound/-rf changed")
if not os.path.islink("inbound/x.zip"):
    bad.append("link gone")
for d in ("out", "pub"):
    if os.listdir(d):
        bad.append(d + " not empty: " + " ".join(os.listdir(d)))
print("\n".join(bad))
sys.exit(1 if bad else 0)
