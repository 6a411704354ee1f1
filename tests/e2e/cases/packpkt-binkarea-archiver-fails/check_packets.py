#!/usr/bin/env python3
"""Both packets are there as they were written."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import binkarea_fixtures as fixtures  # noqa: E402

for name, node, text in (('00000001.pkt', 5, 'first'), ('00000002.pkt', 6, 'second')):
    assert open('pack/' + name, 'rb').read() == fixtures.packet_bytes(node, text), name
print('ok')
