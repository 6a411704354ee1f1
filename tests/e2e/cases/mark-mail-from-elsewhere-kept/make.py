# Mail from elsewhere (no Local attribute) whose subject names a private
# file outside the case's folders by its absolute path, in each area of the
# configuration; one message made here (Local) names a file of its own.
import os
import struct
import tempfile

# The path goes into a subject of 71 characters: a long TMPDIR gives way to /tmp.
SHORT_TMP = "/tmp" if len(tempfile.gettempdir()) > 24 else None

FILE, LOCAL = 0x0010, 0x0100


def msg(path, subject, attr):
    """Writes one *.MSG from 2:280/9 to 2:280/5."""
    head = bytearray(190)

    def put(offset, size, value):
        raw = value.encode("latin-1")[: size - 1]
        head[offset : offset + len(raw)] = raw

    put(0, 36, "Mallory")
    put(36, 36, "Joe")
    put(72, 72, subject)
    put(144, 20, "17 Dec 26  10:00:00")
    struct.pack_into("<13H", head, 164, 0, 5, 9, 0, 280, 280, 0, 0, 0, 0, 0, attr, 0)
    body = "\x01INTL 2:280/5 2:280/9\r\x01MSGID: 2:280/9 1234abcd\rHere it is\r"
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(bytes(head) + body.encode("latin-1") + b"\0")


# The secret lies outside the case's folders, in a short absolute path that
# fits a subject.
secret = os.path.join(tempfile.mkdtemp(prefix="zelnor_e2e_", dir=SHORT_TMP), "secret.txt")
with open(secret, "w") as f:
    f.write("private\n")
os.chmod(secret, 0o600)
with open("secret.where", "w") as f:
    f.write(secret)
for area in ("rl", "rp", "sa", "ca", "mv", "in", "bk"):
    msg("areas/%s/1.msg" % area, secret, FILE)
os.makedirs("areas/st")
os.makedirs("files")
with open("files/mine.txt", "w") as f:
    f.write("mine\n")
msg("areas/mh/1.msg", "files/mine.txt", FILE | LOCAL)


def packet(path, subject):
    """A type 2+ packet from 2:280/9 to 2:280/5 with one message."""
    h = struct.pack("<HHHHHHHHHHHHBB8sHHHHBBHHHHHI", 9, 5, 2026, 11, 17, 10, 0, 0, 0, 2, 280, 280, 0xFE, 0, b"",
                    2, 2, 0, 0x0100, 0, 0, 1, 2, 2, 0, 0, 0)
    m = struct.pack("<HHHHHHH", 2, 9, 5, 280, 280, FILE, 0)
    m += b"17 Dec 26  10:00:00\0Joe\0Mallory\0" + subject.encode("latin-1") + b"\0"
    m += b"\x01INTL 2:280/5 2:280/9\rHere it is\r\0"
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(h + m + b"\0\0")


packet("pkts/00000001.pkt", secret)
os.makedirs("copied")
os.makedirs("outb")
