"""Reads every packet of OUTPKT: each must be whole (a 58-byte header,
packed messages and the end word as the file's last two bytes) and hold
only the message that left its folder. Fails unless there are as many
packets as the number given: check_outpkt.py PACKETS"""
import os
import sys

want = int(sys.argv[1])
folder = [n for n in os.listdir(".") if n.lower() == "outpkt"][0]
names = sorted(n for n in os.listdir(folder) if n.lower().endswith(".pkt"))
problems = []
for name in names:
    data = open(os.path.join(folder, name), "rb").read()
    pos, subjects = 58, []
    while pos + 2 <= len(data) and data[pos:pos + 2] == b"\x02\x00":
        pos += 14
        fields = []
        for _ in range(5):  # date, to, from, subject, text
            end = data.index(b"\0", pos)
            fields.append(data[pos:end])
            pos = end + 1
        subjects.append(fields[3].decode("latin-1"))
    if data[pos:] != b"\0\0":
        problems.append("%s: not whole after %d messages (%d bytes left)" % (name, len(subjects), len(data) - pos))
    if subjects != ["Goes out"]:
        problems.append("%s holds %s" % (name, subjects))
    print(name, subjects)
if len(names) != want:
    problems.append("%d packets, not %d" % (len(names), want))
if problems:
    sys.exit("\n".join(problems))
