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


# Subjects that would make the file statements leave their directory or
# add words.
write("spool/a", "a\n")
write("spool/-rf", "dash\n")
write("keep", "keep\n")
write("b", "b\n")
os.makedirs("pub")
for n, subject in enumerate(("../keep", "-rf", "a b", "/etc/passwd"), 1):
    msg("netmail/%d.msg" % n, subject, 0)
