#!/usr/bin/env python3
"""The messages of the case: 1-4 and 6 from elsewhere, 5 made here."""
import fixtures

for n, attr, subject in [(1, '0001', 'ok.txt /etc/passwd'), (2, '0001', '../x'), (3, '0001', '-rf'),
                         (4, '0001', 'link.txt'), (5, '0101', '/elsewhere/ok.txt'),
                         (6, '0001', 'pub/ok.txt')]:
    fixtures.msg('NETMAIL/%d.msg' % n, 'Remote', attr, subject)
