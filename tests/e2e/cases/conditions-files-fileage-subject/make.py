#!/usr/bin/env python3
"""The flags (with their ages before the test clock) and the netmails of
the case."""
import calendar
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'support'))
import fido_files  # noqa: E402

CLOCK = calendar.timegm((2026, 12, 17, 10, 0, 0))
os.makedirs('flags', exist_ok=True)
for name, age in (('Anna.flg', 60), ('old.flg', 2 * 86400), ('new.flg', 3600), ('../x.flg', 60)):
    with open(os.path.join('flags', name), 'w') as f:
        f.write('flag\n')
    os.utime(os.path.join('flags', name), (CLOCK - age, CLOCK - age))


def msg(n, sender, node, to, subject):
    fido_files.write('NETMAIL/%d.msg' % n, fido_files.stored_message(
        (0, 240, node), (0, 240, 100), sender, to, subject, '\x01INTL 2:240/100 2:240/%d\rHello\r' % node,
        date='17 Dec 26  09:00:00'))


msg(1, 'Remote One', 5, 'Anna', 'urgent: call me')
msg(2, 'Remote Two', 5, '../x', 'hello')
msg(3, 'Remote Six', 6, 'Bert', 'urgent too')
msg(4, 'Remote Pct', 5, 'Carl', '%FROMNAME% urgent')
msg(5, 'Remote Five', 5, 'Dora', 'from Remote Five')
