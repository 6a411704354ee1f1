#!/usr/bin/env python3
"""Both packets are still there as they were, no bundle and no attach."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'support'))
import fixtures  # noqa: E402

pack = fixtures.pack_dir()
try:
    assert sorted(os.listdir(pack)) == ['00000001.pkt', '00000002.pkt'], os.listdir(pack)
    assert open(pack + '/00000002.pkt', 'rb').read()[58:-2] == b'second'
    assert not [n for n in os.listdir('NETMAIL') if n.endswith('.msg')]
finally:
    fixtures.remove_pack_dir()
print('ok')
