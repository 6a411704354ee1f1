# Nothing outside was read into a message, made or changed; the planted
# links are still links; the run's own files are where they were.
import os
import shutil
import sys

bad = []
outside = open("outside.where").read()
names = sorted(os.listdir(outside))
if names != ["keep.txt", "secret"]:
    bad.append("outside holds: " + " ".join(names))
for name in names:
    path = os.path.join(outside, name)
    st = os.stat(path)
    if open(path).read() != "outside\n" or int(st.st_mtime) != 1000000000 or st.st_mode & 0o777 != 0o600:
        bad.append("changed: " + name)
shutil.rmtree(outside)
for path in ("spool/planted", "spool/planted.tpl", "spool/Dir", "spool/ghost"):
    if not os.path.islink(path):
        bad.append("no longer a link: " + path)
if os.listdir("moved"):
    bad.append("moved holds: " + " ".join(sorted(os.listdir("moved"))))
for name in ("planted", "ghost", "zelnor.log"):
    if open("data/" + name).read() != "in\n":
        bad.append("data/%s changed" % name)
for path in ("Zelnor.cfg", "Zelnor.CTX", "Zelnor.CTI"):
    if not os.path.isfile(path):
        bad.append("gone: " + path)
for folder in ("NETMAIL", "OWN"):
    for name in os.listdir(folder):
        if b"outside" in open(os.path.join(folder, name), "rb").read():
            bad.append("read into %s/%s" % (folder, name))
        if b"MAINADDRESS" in open(os.path.join(folder, name), "rb").read():
            bad.append("configuration read into %s/%s" % (folder, name))
print("\n".join(bad))
sys.exit(1 if bad else 0)
