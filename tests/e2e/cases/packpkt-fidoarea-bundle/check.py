#!/usr/bin/env python3
"""check.py BUNDLE_PACKETS MESSAGES [cleanup]: the bundle holds that many
packets (0: it is gone) and the netmail folder holds the forged 1.msg and,
when MESSAGES is 2, our attach naming the bundle.
check.py remove-bundle: deletes the bundle, as a mailer that sent it."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'support'))
import fixtures  # noqa: E402

bundle = fixtures.pack_dir() + '/493a8bb0.th0'
if sys.argv[1] == 'remove-bundle':
    os.remove(bundle)
    sys.exit(0)
want_packets, want_messages = int(sys.argv[1]), int(sys.argv[2])
if want_packets:
    data = open(bundle, 'rb').read()
    assert len(data) == want_packets * 60 + sum(len(t) for t in ['first', 'second', 'third'][:want_packets]), len(data)
names = sorted(n for n in os.listdir('NETMAIL') if n.endswith('.msg'))
assert len(names) == want_messages, names
forged = open('NETMAIL/1.msg', 'rb').read()
assert forged[186:188] == b'\x11\x00', forged[186:188]
if want_messages == 2:
    m = open('NETMAIL/2.msg', 'rb').read()
    assert m[:36].rstrip(b'\0') == b'ZelnorMail', m[:36]
    subject = m[72:144].rstrip(b'\0').decode()
    assert subject == '#' + bundle, subject
    attr = m[186] | m[187] << 8
    assert attr & 0x0191 == 0x0191, hex(attr)  # PRIVATE, FILE, KILLSENT, LOCAL
if sys.argv[3:] == ['cleanup']:
    fixtures.remove_pack_dir()
print('ok')
