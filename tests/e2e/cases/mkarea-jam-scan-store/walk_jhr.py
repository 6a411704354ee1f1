"""Walks a JAM base: the .jhr header by header from byte 1024 to its end,
meeting only signatures, one header for each number; the .jdx record by
record, each live record naming a live header of its own number; every
text inside the .jdt. Prints each live message as "number subject" and
fails unless the live numbers are the ones given:
walk_jhr.py BASE NUMBER..."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from base_walk import find_nocase  # noqa: E402


def main():
    base = sys.argv[1]
    want = [int(n) for n in sys.argv[2:]]
    jhr = open(find_nocase(base + ".jhr"), "rb").read()
    jdx = open(find_nocase(base + ".jdx"), "rb").read()
    jdt_size = os.path.getsize(find_nocase(base + ".jdt"))
    problems = []
    if len(jhr) < 1024 or jhr[:4] != b"JAM\0":
        sys.exit("no base header")
    active, base_number = struct.unpack_from("<I", jhr, 12)[0], struct.unpack_from("<I", jhr, 20)[0]

    headers = {}  # offset -> (number, deleted, subject)
    pos = 1024
    while pos < len(jhr):
        if pos + 76 > len(jhr):
            problems.append("a header cut short at %d" % pos)
            break
        if jhr[pos : pos + 4] != b"JAM\0":
            problems.append("no signature at %d" % pos)
            break
        sub_len = struct.unpack_from("<I", jhr, pos + 8)[0]
        number, attr = struct.unpack_from("<II", jhr, pos + 48)
        offset, length = struct.unpack_from("<II", jhr, pos + 60)
        if offset + length > jdt_size:
            problems.append("message %d: text past the .jdt" % number)
        subject = ""
        at, end = pos + 76, pos + 76 + sub_len
        while at < end:
            lo, _hi, dat_len = struct.unpack_from("<HHI", jhr, at)
            if at + 8 + dat_len > end:
                problems.append("message %d: a subfield past its header" % number)
                break
            if lo == 6:
                subject = jhr[at + 8 : at + 8 + dat_len].decode("latin-1")
            at += 8 + dat_len
        headers[pos] = (number, bool(attr & 0x80000000), subject)
        pos = end
    if pos != len(jhr) and not problems:
        problems.append("the last header runs past the end")

    if len(jdx) % 8:
        problems.append("a .jdx record cut short")
    live = []
    for i in range(len(jdx) // 8):
        crc, offset = struct.unpack_from("<II", jdx, i * 8)
        number = base_number + i
        if crc == 0xFFFFFFFF and offset == 0xFFFFFFFF:
            continue
        if offset not in headers:
            problems.append("record %d names no header (%d)" % (number, offset))
            continue
        got, deleted, subject = headers[offset]
        if got != number:
            problems.append("record %d names the header of %d" % (number, got))
        if deleted:
            problems.append("record %d names a deleted header" % number)
            continue
        live.append(number)
        print(number, subject)
    # Every header is its own message's: one per number the index holds.
    numbers = sorted(n for n, _, _ in headers.values())
    if numbers != list(range(base_number, base_number + len(jdx) // 8)):
        problems.append("header numbers %s" % numbers)
    not_deleted = sorted(n for n, d, _ in headers.values() if not d)
    if not_deleted != sorted(live):
        problems.append("live headers %s, live records %s" % (not_deleted, live))
    if active != len(live):
        problems.append("the base header counts %d active, %d found" % (active, len(live)))
    if live != want:
        problems.append("live messages %s, expected %s" % (live, want))
    if problems:
        sys.exit("\n".join(problems))


main()
