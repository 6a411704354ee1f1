#!/usr/bin/env python3
"""Writes the packets and netmails of the case into the scratch folder.

  fixtures.py packet PATH ZONE NET NODE TEXT    an empty type 2+ packet
  fixtures.py msg PATH FROM ATTR SUBJECT         a netmail 2:240/5 -> 2:240/100
A subject may hold {scratch}, the scratch folder's absolute path.
"""
import os
import struct
import sys


def packet(path, zone, net, node, text):
    h = struct.pack('<HHHHHHHHHHHHBB8sHHHHBBHHHHHI',
                    100, node, 2026, 11, 17, 10, 0, 0, 0, 2, 240, net, 0xFE, 0, b'',
                    2, zone, 0, 0x0100, 0, 0, 1, 2, zone, 0, 0, 0)
    assert len(h) == 58, len(h)
    with open(path, 'wb') as f:
        f.write(h + text.encode() + b'\0\0')


def msg(path, sender, attr, subject):
    subject = subject.replace('{scratch}', os.getcwd())
    head = sender.encode().ljust(36, b'\0') + b'Sysop'.ljust(36, b'\0')
    head += subject.encode()[:71].ljust(72, b'\0') + b'17 Dec 26  10:00:00'.ljust(20, b'\0')
    head += struct.pack('<HHHHHHHHHHH', 0, 100, 5, 0, 240, 240, 0, 0, 0, 0, 0)
    head += struct.pack('<HH', int(attr, 16), 0)
    assert len(head) == 190, len(head)
    with open(path, 'wb') as f:
        f.write(head + b'\x01INTL 2:240/100 2:240/5\r' + b'Hello\r\0')


if __name__ == '__main__':
    kind = sys.argv[1]
    os.makedirs(os.path.dirname(sys.argv[2]) or '.', exist_ok=True)
    if kind == 'packet':
        packet(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6])
    else:
        msg(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5])
