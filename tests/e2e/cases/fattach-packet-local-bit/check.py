#!/usr/bin/env python3
"""The packet is still there with its message as it was."""
data = open('IN/00000001.pkt', 'rb').read()
assert b'/etc/passwd\0' in data and b'Hello' in data, data
print('ok')
