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


# Mail from elsewhere naming files of the inbound: bare, by the inbound's
# full path, and with a Binkley prefix, checked by CHECKPATH and moved; a
# bare name without CHECKPATH never names a file of the working directory.
import tempfile

# The inbound lies in a short absolute path, so that a subject can name it
# whole; the configuration is given that path.
INBOUND = tempfile.mkdtemp(prefix="zelnor_e2e_")
write("inbound.where", INBOUND)
with open("Zelnor.cfg") as f:
    config = f.read().replace("@INBOUND@", INBOUND)
write("Zelnor.cfg", config)
write(INBOUND + "/a.zip", "a\n")
write(INBOUND + "/b.zip", "b\n")
write(INBOUND + "/d.zip", "d\n")
write("a.zip", "a in the working directory\n")
os.makedirs("out")
msg("checked/1.msg", "a.zip")
msg("checked/2.msg", os.path.join(INBOUND, "b.zip"))
msg("checked/3.msg", "^d.zip")
msg("plain/1.msg", "a.zip")
