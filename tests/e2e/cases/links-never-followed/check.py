# Nothing outside was made or changed, and every planted link is still a
# link.
import os
import shutil
import sys

bad = []
outside = open("outside.where").read()
names = sorted(os.listdir(outside))
if names != ["append", "bundle", "packet", "touch", "write"]:
    bad.append("outside holds: " + " ".join(names))
for name in names:
    path = os.path.join(outside, name)
    if open(path).read() != "outside\n" or int(os.stat(path).st_mtime) != 1000000000:
        bad.append("changed: " + name)
shutil.rmtree(outside)
for path in ("flags/Joe.flg", "flags/Joe.new", "notes/here.txt", "notes/gone.txt", "dst/Joe.txt",
             "dst/Joe.new", "ZLNRTMP.0", "outb/00f00005.out", "outb/00f00005.flo", "pack/0b728060.th0",
             "pack/0b728060.th1"):
    if not os.path.islink(path):
        bad.append("no longer a link: " + path)
print("\n".join(bad))
sys.exit(1 if bad else 0)
