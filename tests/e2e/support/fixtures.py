#!/usr/bin/env python3
"""Writes the packets and netmails of a case into the scratch folder (run
there; the cases name it as `../../support/fixtures.py`, and a case's own
script imports it after putting this folder on sys.path).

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
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'support'))
import fido_files  # noqa: E402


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


# The netmails come from 2:240/5 to 2:240/100; their header's zone words
# stay 0.
FROM, TO = (0, 240, 5), (0, 240, 100)
TEXT = '\x01INTL 2:240/100 2:240/5\rHello\r'


def packed_message(attr, subject):
    return fido_files.packed_message(FROM, TO, 'Sysop', 'Remote', subject, TEXT, int(attr, 16))


def packet(path, zone, net, node, text):
    fido_files.write(path, fido_files.packet((2, 240, 100), (zone, net, node), text))


def msg(path, sender, attr, subject):
    fido_files.write(path, fido_files.stored_message(FROM, TO, sender, 'Sysop', expand(subject), TEXT, int(attr, 16)))


# Message attributes.
FILE, LOCAL = 0x0010, 0x0100

write = fido_files.write


def attach_msg(path, subject, attr=FILE, flags=None, text='Here it is\r'):
    """A netmail from Anna Berg at 2:240/5 to the sysop at 2:240/100 with a
    MSGID and, given, a FLAGS line."""
    body = '\x01INTL 2:240/100 2:240/5\r\x01MSGID: 2:240/5 1234abcd\r'
    if flags:
        body += '\x01FLAGS ' + flags + '\r'
    write(path, fido_files.stored_message(FROM, TO, 'Anna Berg', 'Sysop', subject, body + text, attr))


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
        packet(path, 2, 240, 100, packed_message(sys.argv[3], expand(sys.argv[4])))
    elif kind == 'packet':
        packet(path, int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6])
    else:
        msg(path, sys.argv[3], sys.argv[4], sys.argv[5])
