#!/usr/bin/env python3
"""Shows the *.MSG files of netmail folders readably: the 190-byte header
field by field, then the text with kludge lines (byte 1) shown as ^A.

    script/msgdump.py FOLDER_OR_FILE...
"""
import os
import re
import struct
import sys

ATTRIBUTES = ["Pvt", "Crash", "Rcvd", "Sent", "File", "Transit", "Orphan", "KillSent",
              "Local", "Hold", "Res1", "FReq", "RRq", "IsRR", "Audit", "Update"]


def text_field(raw):
    return raw.split(b"\0", 1)[0].decode("cp437")


def show_line(raw):
    out = []
    for b in raw:
        if b == 1:
            out.append("^A")
        elif b < 32 or b == 127:
            out.append("<%02X>" % b)
        else:
            out.append(bytes([b]).decode("cp437"))
    return "".join(out)


def dump(path):
    data = open(path, "rb").read()
    print("==", os.path.basename(path), "(%d bytes)" % len(data))
    if len(data) < 190:
        print("   shorter than a header")
        return
    h = data[:190]
    (times_read, dest_node, orig_node, cost, orig_net, dest_net, written_date, written_time,
     arrived_date, arrived_time, reply_to, attr, next_reply) = struct.unpack("<13H", h[164:190])
    print("   From    : %s (%d/%d)" % (text_field(h[0:36]), orig_net, orig_node))
    print("   To      : %s (%d/%d)" % (text_field(h[36:72]), dest_net, dest_node))
    print("   Subject : %s" % text_field(h[72:144]))
    print("   Date    : %s" % text_field(h[144:164]))
    flags = [name for bit, name in enumerate(ATTRIBUTES) if attr & (1 << bit)]
    print("   Attr    : %s" % (" ".join(flags) or "-"))
    if times_read or cost or reply_to or next_reply:
        print("   Read %d  Cost %d  Reply to %d  Next reply %d" % (times_read, cost, reply_to, next_reply))
    body = data[190:]
    closing = body.endswith(b"\0")
    if closing:
        body = body[:-1]
    for line in re.split(rb"(?<=\r)\n?", body):
        if line:
            print("   |", show_line(line.rstrip(b"\r\n")))
    if not closing:
        print("   (no closing NUL)")


def number(name):
    stem = name.split(".", 1)[0]
    return int(stem) if stem.isdigit() else -1


def main(args):
    for arg in args:
        if os.path.isdir(arg):
            names = [n for n in os.listdir(arg) if n.lower().endswith(".msg") and number(n) > 0]
            for name in sorted(names, key=number):
                dump(os.path.join(arg, name))
        else:
            dump(arg)


if __name__ == "__main__":
    main(sys.argv[1:])
