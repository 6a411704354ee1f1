#!/usr/bin/env python3
"""The flags (with their ages before the test clock) and the netmails of
the case."""
import calendar
import os
import struct

CLOCK = calendar.timegm((2026, 12, 17, 10, 0, 0))
os.makedirs('flags', exist_ok=True)
for name, age in (('Anna.flg', 60), ('old.flg', 2 * 86400), ('new.flg', 3600), ('../x.flg', 60)):
    with open(os.path.join('flags', name), 'w') as f:
        f.write('flag\n')
    os.utime(os.path.join('flags', name), (CLOCK - age, CLOCK - age))


def msg(n, sender, node, to, subject):
    head = sender.encode().ljust(36, b'\0') + to.encode().ljust(36, b'\0')
    head += subject.encode().ljust(72, b'\0') + b'17 Dec 26  09:00:00'.ljust(20, b'\0')
    head += struct.pack('<HHHHHHHHHHH', 0, 100, node, 0, 240, 240, 0, 0, 0, 0, 0)
    head += struct.pack('<HH', 0x0001, 0)
    with open('NETMAIL/%d.msg' % n, 'wb') as f:
        f.write(head + b'\x01INTL 2:240/100 2:240/%d\rHello\r\0' % node)


msg(1, 'Remote One', 5, 'Anna', 'urgent: call me')
msg(2, 'Remote Two', 5, '../x', 'hello')
msg(3, 'Remote Six', 6, 'Bert', 'urgent too')
msg(4, 'Remote Pct', 5, 'Carl', '%FROMNAME% urgent')
msg(5, 'Remote Five', 5, 'Dora', 'from Remote Five')
