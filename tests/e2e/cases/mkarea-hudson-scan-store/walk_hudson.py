"""Walks a Hudson base: msgidx, msgtoidx and msghdr record by record, each
live index record naming its header's number and board, a deleted one a
header marked deleted and "* Deleted *" in msgtoidx; live numbers rising;
each header's text blocks inside msgtxt and not shared; the counters of
msginfo. Prints each live message of the board as "number subject" and
fails unless the numbers are the ones given:
walk_hudson.py DIRECTORY BOARD NUMBER..."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from base_walk import find_nocase, pascal  # noqa: E402


def main():
    folder, board = sys.argv[1], int(sys.argv[2])
    want = [int(n) for n in sys.argv[3:]]
    read = lambda name: open(find_nocase(folder + "/" + name), "rb").read()
    info, idx, toidx, hdr = read("msginfo.bbs"), read("msgidx.bbs"), read("msgtoidx.bbs"), read("msghdr.bbs")
    blocks = os.path.getsize(find_nocase(folder + "/msgtxt.bbs"))
    problems = []
    if blocks % 256 or len(idx) % 3 or len(toidx) % 36 or len(hdr) % 187:
        problems.append("a file that is not a whole number of records")
    count = len(idx) // 3
    if len(toidx) // 36 != count or len(hdr) // 187 != count:
        problems.append("the files hold %d, %d and %d records" % (count, len(toidx) // 36, len(hdr) // 187))
    used, live, last, total = set(), [], 0, 0
    for k in range(count):
        number, on_board = struct.unpack_from("<HB", idx, k * 3)
        h = k * 187
        h_number, first, n_blocks = struct.unpack_from("<HxxxxxxHH", hdr, h)
        deleted = hdr[h + 24] & 1
        if number == 0xFFFF:
            if not deleted or pascal(toidx, k * 36, 36) != "* Deleted *":
                problems.append("record %d deleted in msgidx only" % k)
            continue
        total += 1
        if deleted:
            problems.append("message %d: a live index record of a deleted header" % number)
        if number != h_number or on_board != hdr[h + 26]:
            problems.append("record %d: index %d/%d, header %d/%d" % (k, number, on_board, h_number, hdr[h + 26]))
        if number <= last:
            problems.append("message %d after %d" % (number, last))
        last = number
        for b in range(first, first + n_blocks):
            if b in used:
                problems.append("message %d: block %d shared" % (number, b))
            used.add(b)
        if (first + n_blocks) * 256 > blocks:
            problems.append("message %d: text past msgtxt" % number)
        if pascal(toidx, k * 36, 36) != pascal(hdr, h + 42, 36):
            problems.append("message %d: msgtoidx disagrees" % number)
        if on_board == board:
            live.append(number)
            print(number, pascal(hdr, h + 114, 73))
    high, info_total = struct.unpack_from("<HH", info, 2)
    on_board = struct.unpack_from("<H", info, 6 + 2 * (board - 1))[0]
    if info_total != total or on_board != len(live) or high < last:
        problems.append("msginfo: high %d, total %d, board %d; found %d, %d, %d" % (high, info_total, on_board, last, total, len(live)))
    if live != want:
        problems.append("live messages %s, expected %s" % (live, want))
    if problems:
        sys.exit("\n".join(problems))


main()
