# Plants the links. Their targets lie in a folder outside the case's: some
# exist (they must keep their bytes and time), some do not (they must not
# appear).
import os
import struct
import sys
import tempfile

# The path goes into a subject of 71 characters: a long TMPDIR gives way to /tmp.
SHORT_TMP = "/tmp" if len(tempfile.gettempdir()) > 24 else None

outside = tempfile.mkdtemp(prefix="zelnor_e2e_", dir=SHORT_TMP)
with open("outside.where", "w") as f:
    f.write(outside)
for name in ("touch", "write", "append", "packet", "bundle"):
    path = os.path.join(outside, name)
    with open(path, "w") as f:
        f.write("outside\n")
    os.utime(path, (1000000000, 1000000000))


def link(path, target):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    os.symlink(os.path.join(outside, target), path)


link("flags/Joe.flg", "touch")
link("flags/Joe.new", "touch.new")
link("notes/here.txt", "write")
link("notes/gone.txt", "write.new")
link("dst/Joe.txt", "append")
link("dst/Joe.new", "append.new")
link("ZLNRTMP.0", "temp.new")
link("outb/00f00005.out", "packet")
link("outb/00f00005.flo", "flow.new")
link("pack/0b728060.th0", "bundle.new")
link("pack/0b728060.th1", "bundle")
os.makedirs("src", exist_ok=True)
for name in ("here.txt", "gone.txt"):
    with open("src/" + name, "w") as f:
        f.write("appended\n")
os.makedirs("files", exist_ok=True)
with open("files/x.zip", "w") as f:
    f.write("zip\n")
os.makedirs("out", exist_ok=True)

# A message made here to 2:240/5 that attaches files/x.zip.
head = bytearray(190)
for offset, size, value in ((0, 36, "Sysop"), (36, 36, "Joe"), (72, 72, "files/x.zip"), (144, 20, "17 Dec 26  10:00:00")):
    raw = value.encode("latin-1")[: size - 1]
    head[offset : offset + len(raw)] = raw
struct.pack_into("<13H", head, 164, 0, 5, 100, 0, 240, 240, 0, 0, 0, 0, 0, 0x0110, 0)
os.makedirs("NETMAIL", exist_ok=True)
with open("NETMAIL/1.msg", "wb") as f:
    f.write(bytes(head) + b"\x01INTL 2:240/5 2:240/100\rHere it is\r\0")
