#!/usr/bin/env python3
"""Both packets are still there as they were, no bundle and no attach."""
import os

import fixtures

pack = fixtures.pack_dir()
try:
    assert sorted(os.listdir(pack)) == ['00000001.pkt', '00000002.pkt'], os.listdir(pack)
    assert open(pack + '/00000002.pkt', 'rb').read()[58:-2] == b'second'
    assert not [n for n in os.listdir('NETMAIL') if n.endswith('.msg')]
finally:
    fixtures.remove_pack_dir()
print('ok')
