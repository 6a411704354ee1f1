#!/usr/bin/env python3
"""Writes N netmails for the benchmark.

    make_netmail.py packets DIR N   type 2 packets (500 messages each) into DIR,
                                    for a tosser to put into a netmail folder
    make_netmail.py msgs DIR N      the *.msg files themselves (1.msg .. N.msg),
                                    when no tosser is at hand

Every message goes from 2:240/<n> to the sysop of 2:240/100, with a MSGID,
an INTL line and about 1 KB of text, so the files look like a hub's netmail.
"""
import os
import struct
import sys

OUR_NET, OUR_NODE, ZONE = 240, 100, 2
PER_PACKET = 500


def z(text, size):
    data = text.encode("ascii")[: size - 1]
    return data + b"\0"


def body(i):
    node = 1 + i % 400
    lines = [
        "\x01INTL %d:%d/%d %d:%d/%d" % (ZONE, OUR_NET, OUR_NODE, ZONE, OUR_NET, node),
        "\x01MSGID: %d:%d/%d %08x" % (ZONE, OUR_NET, node, 0x10000000 + i),
        "\x01PID: benchgen 1",
        "Hello Sysop,",
        "",
    ]
    for k in range(14):
        lines.append("This is line %d of netmail number %d, written to fill the message with text." % (k, i))
    lines += ["", "Regards,", "Point %d" % node, "--- benchgen", ""]
    return "\r".join(lines).encode("ascii"), node


def stamp(i):
    return "%02d %s 26  %02d:%02d:%02d" % (1 + i % 28, "Jan", i // 3600 % 24, i // 60 % 60, i % 60)


def packet_message(i):
    text, node = body(i)
    head = struct.pack("<7H", 2, node, OUR_NODE, OUR_NET, OUR_NET, 0x0001, 0)
    return (head + z(stamp(i), 20) + z("Sysop", 36) + z("Point %d" % node, 36)
            + z("Benchmark netmail %d" % i, 72) + text + b"\0")


def packet_header(serial):
    return struct.pack(
        "<12H2B8s2H20s",
        1, OUR_NODE, 2026, 0, 17, 12, 0, serial % 60, 0, 2, OUR_NET, OUR_NET,
        0xFE, 0, b"\0" * 8, ZONE, ZONE, b"\0" * 20)


def write_packets(folder, n):
    os.makedirs(folder, exist_ok=True)
    i = 1
    serial = 0
    while i <= n:
        serial += 1
        parts = [packet_header(serial)]
        for _ in range(PER_PACKET):
            if i > n:
                break
            parts.append(packet_message(i))
            i += 1
        parts.append(b"\0\0")
        with open(os.path.join(folder, "%08x.pkt" % (0xbe000000 + serial)), "wb") as f:
            f.write(b"".join(parts))


def pad(text, size):
    return z(text, size).ljust(size, b"\0")


def msg_header(i, node):
    return (pad("Point %d" % node, 36) + pad("Sysop", 36) + pad("Benchmark netmail %d" % i, 72)
            + pad(stamp(i), 20)
            + struct.pack("<13H", 0, OUR_NODE, node, 0, OUR_NET, OUR_NET, 0, 0, 0, 0, 0, 0x0001, 0)
            + b"\0\0")


def write_msgs(folder, n):
    os.makedirs(folder, exist_ok=True)
    for i in range(1, n + 1):
        text, node = body(i)
        head = msg_header(i, node)
        with open(os.path.join(folder, "%d.msg" % i), "wb") as f:
            f.write(head + text + b"\0")


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("packets", "msgs"):
        sys.exit(__doc__)
    kind, folder, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
    (write_packets if kind == "packets" else write_msgs)(folder, n)


if __name__ == "__main__":
    main()
