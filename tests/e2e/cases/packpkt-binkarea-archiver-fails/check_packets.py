#!/usr/bin/env python3
"""Both packets are there as they were written."""
import fixtures

for name, node, text in (('00000001.pkt', 5, 'first'), ('00000002.pkt', 6, 'second')):
    assert open('pack/' + name, 'rb').read() == fixtures.packet_bytes(node, text), name
print('ok')
