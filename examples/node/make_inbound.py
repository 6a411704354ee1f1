#!/usr/bin/env python3
"""Writes the sample packets of inbound/ as a mailer would leave them: one
type 2+ packet per sending node or point, its messages in CP866 where they are
Russian. Run it again to restore inbound/ after trying the example by hand."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
DATE = b'18 Dec 26  09:15:00'
US = (2, 5020, 1000, 0)


def header(orig, dest):
    oz, onet, onode, opoint = orig
    dz, dnet, dnode, dpoint = dest
    return (struct.pack('<12H', onode, dnode, 2026, 11, 18, 9, 15, 0, 0, 2, onet, dnet) + bytes([0xFE, 0]) +
            b'\0' * 8 + struct.pack('<3H', oz, dz, 0) + bytes([0, 1, 0, 0]) +
            struct.pack('<5H', 1, oz, dz, opoint, dpoint) + b'\0' * 4)


def message(orig, dest, sender, to, subject, body, msgid):
    kludges = b'\x01INTL %d:%d/%d %d:%d/%d\r' % (dest[0], dest[1], dest[2], orig[0], orig[1], orig[2])
    if orig[3]:
        kludges += b'\x01FMPT %d\r' % orig[3]
    if dest[3]:
        kludges += b'\x01TOPT %d\r' % dest[3]
    kludges += b'\x01MSGID: %d:%d/%d %08x\r' % (orig[0], orig[1], orig[2], msgid)
    head = struct.pack('<7H', 2, orig[2], dest[2], orig[1], dest[1], 0x0001, 0)
    return head + b'\0'.join((DATE, to, sender, subject, kludges + body)) + b'\0'


def packet(name, orig, messages):
    with open(os.path.join(HERE, 'inbound', name), 'wb') as f:
        f.write(header(orig, US) + b''.join(messages) + b'\0\0')


PETER = (2, 5030, 1, 0)
FRIEND = (2, 5020, 2000, 0)
privet = 'Привет! Как дела?'.encode('cp866')
packet('0a1b2c3d.pkt', PETER, [
    message(PETER, US, b'Pavel Smirnov', b'Ivan Petrov', privet, privet + b'\r', 0x1001),
    message(PETER, (2, 5020, 1000, 5), b'Pavel Smirnov', b'Anna Point', b'Your point setup',
            b'The files are on my node.\r', 0x1002),
    message(PETER, FRIEND, b'Pavel Smirnov', b'Olga Ivanova', b'Meeting', b'See you on Monday.\r', 0x1003),
    message(PETER, (2, 5020, 4242, 0), b'Pavel Smirnov', b'Nobody', b'Hello?', b'Is anyone there?\r', 0x1004),
])
packet('0a1b2c3e.pkt', FRIEND, [
    message(FRIEND, PETER, b'Olga Ivanova', b'Pavel Smirnov', b'Re: Meeting', b'Monday is fine.\r', 0x2001),
])
# Our point 2:5020/1000.1 polls us and writes to a node that does not exist:
# the bounce goes back to the point, into POINTS.
POINT = (2, 5020, 1000, 1)
packet('0a1b2c3f.pkt', POINT, [
    message(POINT, (2, 5020, 4243, 0), b'Sergei Volkov', b'Sysop', b'Hello',
            b'Are you there?\r', 0x3001),
])
