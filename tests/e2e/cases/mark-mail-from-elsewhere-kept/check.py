import os
import shutil
import sys

bad = []
secret = open("secret.where").read()
if open(secret).read() != "private\n":
    bad.append("secret changed")
shutil.rmtree(os.path.dirname(secret))
if sorted(os.listdir("copied")) != ["mine.txt"]:
    bad.append("copied: " + " ".join(sorted(os.listdir("copied"))))
# No flow line, interim or folded, names the secret.
for root, _, files in os.walk("."):
    for name in files:
        path = os.path.join(root, name)
        if name in ("zelnor.log", "secret.where") or os.path.islink(path):
            continue
        if secret.encode() in open(path, "rb").read() and not path.startswith("./areas/") \
                and not path.startswith("./jam/") and not path.startswith("./pkts/") and name.lower()[-3:] not in ("out", "pkt") \
                and not name.lower().endswith("ip"):
            bad.append("names the secret: " + path)
log = open("zelnor.log", encoding="latin-1").read()
refused = log.count("Refused COPYATTACH : " + secret)
if refused != 7:
    bad.append("refused COPYATTACH %d times" % refused)
if ("Attach from elsewhere refused : " + secret) not in log:
    bad.append("no refused flow line")
# Stored mail from elsewhere carries no Local attribute.
import struct
for area in ("areas/st",):
    for name in os.listdir(area):
        attr = struct.unpack_from("<H", open(os.path.join(area, name), "rb").read(), 186)[0]
        if attr & 0x0100:
            bad.append("stored with Local: " + area + "/" + name)
print("\n".join(bad))
sys.exit(1 if bad else 0)
