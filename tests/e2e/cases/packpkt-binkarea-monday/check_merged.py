#!/usr/bin/env python3
"""The attached packet of 2:240/6 holds both of the node's messages."""
data = open('pack/00000004.pkt', 'rb').read()
assert data.count(b'\x02\x00') >= 2 and b'third\r' in data and b'fourth\r' in data, data
print('ok')
