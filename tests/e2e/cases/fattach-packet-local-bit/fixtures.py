#!/usr/bin/env python3
"""Writes the packets and netmails of the case into the scratch folder.

  fixtures.py packet PATH ZONE NET NODE TEXT    an empty type 2+ packet
  fixtures.py msg PATH FROM ATTR SUBJECT         a netmail 2:240/5 -> 2:240/100
  fixtures.py packetmsg PATH ATTR SUBJECT        a packet with one netmail
  fixtures.py packdir                            makes the pack directory
  fixtures.py file PATH TEXT                     a plain file
  fixtures.py link PATH TARGET                   a symbolic link
A subject may hold {scratch}, the scratch folder's absolute path, and a
path or subject @PACK@, the pack directory.

The pack directory lies in /tmp under a short name, its path written to the
file `packdir` and put for @PACK@ into Zelnor.cfg: attach subjects name it
in full and hold at most 71 characters, more than a deep scratch folder
leaves.
"""
import os
import shutil
import struct
import sys
import tempfile


def pack_dir():
    return open('packdir').read().strip()


def expand(text):
    text = text.replace('{scratch}', os.getcwd())
    if '@PACK@' in text:
        text = text.replace('@PACK@', pack_dir())
    return text


def make_pack_dir():
    path = tempfile.mkdtemp(prefix='zp', dir='/tmp')
    with open('packdir', 'w') as f:
        f.write(path + '\n')
    config = open('Zelnor.cfg').read().replace('@PACK@', path)
    with open('Zelnor.cfg', 'w') as f:
        f.write(config)


def remove_pack_dir():
    shutil.rmtree(pack_dir(), ignore_errors=True)
    os.remove('packdir')


def packed_message(attr, subject):
    m = struct.pack('<HHHHHHH', 2, 5, 100, 240, 240, int(attr, 16), 0)
    m += b'17 Dec 26  10:00:00\0' + b'Sysop\0' + b'Remote\0' + subject.encode() + b'\0'
    return m + b'\x01INTL 2:240/100 2:240/5\rHello\r\0'


def packet(path, zone, net, node, text):
    h = struct.pack('<HHHHHHHHHHHHBB8sHHHHBBHHHHHI',
                    100, node, 2026, 11, 17, 10, 0, 0, 0, 2, 240, net, 0xFE, 0, b'',
                    2, zone, 0, 0x0100, 0, 0, 1, 2, zone, 0, 0, 0)
    assert len(h) == 58, len(h)
    with open(path, 'wb') as f:
        f.write(h + text.encode('latin-1') + b'\0\0')


def msg(path, sender, attr, subject):
    subject = expand(subject)
    head = sender.encode().ljust(36, b'\0') + b'Sysop'.ljust(36, b'\0')
    head += subject.encode()[:71].ljust(72, b'\0') + b'17 Dec 26  10:00:00'.ljust(20, b'\0')
    head += struct.pack('<HHHHHHHHHHH', 0, 100, 5, 0, 240, 240, 0, 0, 0, 0, 0)
    head += struct.pack('<HH', int(attr, 16), 0)
    assert len(head) == 190, len(head)
    with open(path, 'wb') as f:
        f.write(head + b'\x01INTL 2:240/100 2:240/5\r' + b'Hello\r\0')


if __name__ == '__main__':
    kind = sys.argv[1]
    if kind == 'packdir':
        make_pack_dir()
        sys.exit(0)
    path = expand(sys.argv[2])
    os.makedirs(os.path.dirname(path) or '.', exist_ok=True)
    if kind == 'file':
        with open(path, 'w') as f:
            f.write(sys.argv[3] + '\n')
    elif kind == 'link':
        os.symlink(sys.argv[3], path)
    elif kind == 'packetmsg':
        packet(path, 2, 240, 100, packed_message(sys.argv[3], expand(sys.argv[4])).decode('latin-1'))
    elif kind == 'packet':
        packet(path, int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6])
    else:
        msg(path, sys.argv[3], sys.argv[4], sys.argv[5])
