import os
import sys

bad = []
for name, text in (("a.zip", "a\n"), ("b.zip", "b\n"), ("d.zip", "d\n")):
    if not os.path.exists("out/" + name) or open("out/" + name).read() != text:
        bad.append("not moved: " + name)
inbound = open("inbound.where").read()
if os.listdir(inbound):
    bad.append("inbound not empty")
os.rmdir(inbound) if not os.listdir(inbound) else None
if open("a.zip").read() != "a in the working directory\n":
    bad.append("a.zip of the working directory taken")
print("\n".join(bad))
sys.exit(1 if bad else 0)
