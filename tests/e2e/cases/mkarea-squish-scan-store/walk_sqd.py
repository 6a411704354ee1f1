"""Walks a Squish base: the message chain of .sqd frame by frame from the
first, each frame signed, of type 0 and linked back to the one before; the
free chain the same way with type 1; no frame in both chains or twice in
one; the .sqi record by record, each naming the frame of the message chain
at its place. Prints each message as "id subject" and fails unless the ids
are the ones given:
walk_sqd.py BASE ID..."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from base_walk import find_nocase  # noqa: E402

SIGNATURE = 0xAFAE4453


def walk(sqd, first, last, kind, end, seen, problems):
    frames = []
    pos, prev = first, 0
    while pos:
        if pos in seen:
            problems.append("frame %d met twice" % pos)
            break
        seen.add(pos)
        if pos + 28 > len(sqd) or pos + 28 > end:
            problems.append("frame %d outside the data file" % pos)
            break
        sig, nxt, back, frame_len, msg_len, ctl_len, ftype = struct.unpack_from("<IIIIIIH", sqd, pos)
        if sig != SIGNATURE:
            problems.append("frame %d without signature" % pos)
            break
        if ftype != kind:
            problems.append("frame %d of type %d in chain %d" % (pos, ftype, kind))
        if back != prev:
            problems.append("frame %d links back to %d, not %d" % (pos, back, prev))
        if pos + 28 + frame_len > end:
            problems.append("frame %d runs past the frame area" % pos)
        if kind == 0 and (msg_len > frame_len or msg_len < 238 or ctl_len > msg_len - 238):
            problems.append("frame %d: lengths do not fit" % pos)
        frames.append(pos)
        prev, pos = pos, nxt
    if frames and frames[-1] != last:
        problems.append("chain %d ends at %d, the header says %d" % (kind, frames[-1], last))
    if not frames and last:
        problems.append("empty chain %d, the header says last %d" % (kind, last))
    return frames


def main():
    base = sys.argv[1]
    want = [int(n) for n in sys.argv[2:]]
    sqd = open(find_nocase(base + ".sqd"), "rb").read()
    sqi = open(find_nocase(base + ".sqi"), "rb").read()
    problems = []
    head_len = struct.unpack_from("<H", sqd, 0)[0] or 256
    count, high = struct.unpack_from("<II", sqd, 4)
    next_id = struct.unpack_from("<I", sqd, 20)[0]
    first, last, free_first, free_last, end = struct.unpack_from("<IIIII", sqd, 104)
    if end > len(sqd):
        problems.append("the frame area ends past the file")
    seen = set()
    messages = walk(sqd, first, last, 0, end, seen, problems)
    walk(sqd, free_first, free_last, 1, end, seen, problems)
    if min(seen, default=head_len) < head_len:
        problems.append("a frame inside the base header")

    if len(sqi) % 12:
        problems.append("a .sqi record cut short")
    records = [struct.unpack_from("<III", sqi, i * 12) for i in range(len(sqi) // 12)]
    if [r[0] for r in records] != messages:
        problems.append("index frames %s, chain %s" % ([r[0] for r in records], messages))
    ids = [r[1] for r in records]
    if ids != sorted(set(ids)):
        problems.append("ids not rising: %s" % ids)
    if ids and next_id <= ids[-1]:
        problems.append("next id %d not above %d" % (next_id, ids[-1]))
    for offset, ident, _ in records:
        if offset in messages:
            subject = sqd[offset + 28 + 76 : offset + 28 + 148].split(b"\0")[0]
            print(ident, subject.decode("latin-1"))
    if count != len(messages) or high != len(messages):
        problems.append("the base header counts %d/%d, %d found" % (count, high, len(messages)))
    if ids != want:
        problems.append("ids %s, expected %s" % (ids, want))
    if problems:
        sys.exit("\n".join(problems))


main()
