#!/usr/bin/env python3
"""The interim flow file: the node's address record, then the line."""
import os
import struct
import zlib

records = struct.pack('<HHHH', 2, 0, 0, 0) + struct.pack('<HHHH', 2, 240, 5, 0)
bundle = '%08x.th0' % (zlib.crc32(records) & 0xFFFFFFFF)
want = struct.pack('<HHHH', 2, 240, 5, 0) + ('#' + os.getcwd() + '/pack/' + bundle + '\r\n').encode()
data = open('pack/00000000.fif', 'rb').read()
assert data == want, (data, want)
print('ok')
