#!/usr/bin/env python3
"""1-4 stay as they were; 5 and 6 are stored anew with the full path."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'support'))
import fixtures  # noqa: E402


def subject(n):
    return open('NETMAIL/%d.msg' % n, 'rb').read()[72:144].rstrip(b'\0').decode()


try:
    names = sorted(int(n.split('.')[0]) for n in os.listdir('NETMAIL') if n.endswith('.msg'))
    assert names == [1, 2, 3, 4, 7, 8], names
    assert [subject(n) for n in (1, 2, 3, 4)] == ['ok.txt /etc/passwd', '../x', '-rf', 'link.txt']
    full = fixtures.pack_dir() + '/ok.txt'
    assert subject(7) == full and subject(8) == full, (subject(7), subject(8))
finally:
    fixtures.remove_pack_dir()
print('ok')
