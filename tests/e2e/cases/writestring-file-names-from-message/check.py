import os
import sys

# Only the first message's subject named files; nothing left OUT.
found = sorted(os.listdir("OUT"))
wanted = ["report", "report.log"]
if found != wanted or os.path.exists("escaped") or os.path.exists("escaped.log"):
    print("OUT holds", found, "; escaped:", os.path.exists("escaped"))
    sys.exit(1)
if open("OUT/report", "rb").read() != b"Anna Berg wrote\r\n":
    print("OUT/report:", open("OUT/report", "rb").read())
    sys.exit(1)
