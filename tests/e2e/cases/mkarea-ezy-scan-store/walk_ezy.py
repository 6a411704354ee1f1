"""Walks a board of an Ezycom-style base: the header file record by record
(message k is record k-1), each live text inside the text file, ending in a
NUL and shared with no other; the fast-find records naming messages the
header file holds. Prints each live message as "number subject" and fails
unless the numbers are the ones given:
walk_ezy.py DIRECTORY BOARD NUMBER..."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from base_walk import find_nocase, pascal  # noqa: E402


def main():
    folder, board = sys.argv[1], int(sys.argv[2])
    want = [int(n) for n in sys.argv[3:]]
    area = "%s/area%d/" % (folder, (board - 1) // 100 + 1)
    hdr = open(find_nocase(area + "msgh%03d.bbs" % board), "rb").read()
    txt = open(find_nocase(area + "msgt%03d.bbs" % board), "rb").read()
    fast = open(find_nocase(folder + "/msgfast.bbs"), "rb").read()
    problems = []
    if len(hdr) % 186 or len(fast) % 8:
        problems.append("a file that is not a whole number of records")
    live, spans = [], []
    for k in range(len(hdr) // 186):
        h = k * 186
        offset, length = struct.unpack_from("<II", hdr, h + 4)
        if hdr[h + 30] & 1:
            continue
        number = k + 1
        live.append(number)
        print(number, pascal(hdr, h + 113, 73))
        if offset + length > len(txt) or length == 0 or txt[offset + length - 1] != 0:
            problems.append("message %d: text outside the text file or without its NUL" % number)
        spans.append((offset, offset + length, number))
    spans.sort()
    for (_, end, a), (start, _, b) in zip(spans, spans[1:]):
        if start < end:
            problems.append("messages %d and %d share text" % (a, b))
    for i in range(len(fast) // 8):
        _, on_board, number = struct.unpack_from("<IHH", fast, i * 8)
        if on_board == board and not 1 <= number <= len(hdr) // 186:
            problems.append("a fast-find record of message %d, not in the header file" % number)
    if live != want:
        problems.append("live messages %s, expected %s" % (live, want))
    if problems:
        sys.exit("\n".join(problems))


main()
