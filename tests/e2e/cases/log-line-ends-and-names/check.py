# Every line of the log ends in LF, none in CR LF.
import os
import sys

log = open(os.path.join("logs", os.listdir("logs")[0]), "rb").read()
bad = []
if b"\r" in log:
    bad.append("a CR in the log")
if not log.endswith(b"\n"):
    bad.append("the log does not end in LF")
print("\n".join(bad))
sys.exit(1 if bad else 0)
