#!/usr/bin/env python3
"""The public directory with ok.txt and a link to /etc/passwd, and the
messages of the case: 1-4 and 6 from elsewhere, 5 made here. The directory
lies in /tmp under a short name (fixtures.py packdir), so that its paths
fit a subject."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'support'))
import fixtures  # noqa: E402

fixtures.make_pack_dir()
pub = fixtures.pack_dir()
with open(pub + '/ok.txt', 'w') as f:
    f.write('public file\n')
os.symlink('/etc/passwd', pub + '/link.txt')
for n, attr, subject in [(1, '0001', 'ok.txt /etc/passwd'), (2, '0001', '../x'), (3, '0001', '-rf'),
                         (4, '0001', 'link.txt'), (5, '0101', '/elsewhere/ok.txt'),
                         (6, '0001', (pub + '/ok.txt').upper())]:
    fixtures.msg('NETMAIL/%d.msg' % n, 'Remote', attr, subject)
