import os
import struct

SCRATCH = os.getcwd()
FILE, KILLSENT, LOCAL = 0x0010, 0x0080, 0x0100


def msg(path, subject, attr=FILE, flags=None, text="Here it is\r"):
    """Writes one *.MSG from 2:240/5 to 2:240/100."""
    head = bytearray(190)

    def put(offset, size, value):
        raw = value.encode("latin-1")[: size - 1]
        head[offset : offset + len(raw)] = raw

    put(0, 36, "Anna Berg")
    put(36, 36, "Sysop")
    put(72, 72, subject)
    put(144, 20, "17 Dec 26  10:00:00")
    struct.pack_into("<13H", head, 164, 0, 100, 5, 0, 240, 240, 0, 0, 0, 0, 0, attr, 0)
    body = "\x01INTL 2:240/100 2:240/5\r\x01MSGID: 2:240/5 1234abcd\r"
    if flags:
        body += "\x01FLAGS " + flags + "\r"
    body += text
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(bytes(head) + body.encode("latin-1") + b"\0")


def write(path, data):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "w") as f:
        f.write(data)


# Messages made on this system (Local) name their files with paths.
L = FILE | LOCAL
write("longfilesdirectory/REPORT.TXT", "report\n")
names = ["r%s.za" % c for c in "123456789abc"]
for n in names:
    write("longfilesdirectory/" + n, n + "\n")
msg("cp/1.msg", "REPORT.TXT", L)
msg("cp/2.msg", " ".join(names), L)
write("in/A.ZIP", "new a\n")
write("out/A.ZIP", "old a\n")
msg("ca/1.msg", "in/A.ZIP", L)
write("in/T.ZIP", "new t\n")
write("tick/T.ZIP", "old t\n")
msg("ct/1.msg", "in/T.ZIP", L)
write("in/K1.ZIP", "k1\n")
write("in/K2.ZIP", "k2\n")
os.makedirs("kept")
msg("bk/1.msg", "^in/K1.ZIP in/K2.ZIP", L)
msg("ma/1.msg", "in/GONE.ZIP", L)
write("in/TR.ZIP", "to truncate\n")
msg("dt/1.msg", "in/TR.ZIP", L, "TFS")
write("in/README.TXT", "new readme\n")
write("in/FILE.ZIP", "file\n")
write("pub/README.TXT", "old readme\n")
msg("fm/1.msg", "in/README.TXT in/FILE.ZIP", L)
os.makedirs("area")
write("in/N.ZIP", "n\n")
msg("fn/1.msg", "in/N.ZIP", L)
