"""Type 2+ packets and stored messages (*.MSG) for the Python tests.

Addresses are tuples (zone, net, node) or (zone, net, node, point). Texts
and names are str (written as Latin-1, a byte a character) or bytes.

A script finds this module by putting its folder on sys.path:

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), <up to tests>, 'support'))
"""
import os
import struct

DATE = '17 Dec 26  10:00:00'


def _bytes(text):
    return text if isinstance(text, bytes) else text.encode('latin-1')


def _address(address):
    zone, net, node, point = (tuple(address) + (0,))[:4]
    return zone, net, node, point


def packet_header(orig, dest, when=(2026, 11, 17, 10, 0, 0)):
    """The 58 bytes of a type 2+ packet header; `when` is year, month, day,
    hour, minute, second."""
    oz, onet, onode, opoint = _address(orig)
    dz, dnet, dnode, dpoint = _address(dest)
    return (struct.pack('<12H', onode, dnode, *when, 0, 2, onet, dnet) + bytes([0xFE, 0]) + b'\0' * 8 +
            struct.pack('<3H', oz, dz, 0) + bytes([0, 1, 0, 0]) + struct.pack('<5H', 1, oz, dz, opoint, dpoint) +
            b'\0' * 4)


def packed_message(orig, dest, to, sender, subject, text, attr=0x0001, date=DATE):
    """One message as a packet holds it: its header, the four strings and
    `text` with the closing NUL."""
    _, onet, onode, _ = _address(orig)
    _, dnet, dnode, _ = _address(dest)
    head = struct.pack('<7H', 2, onode, dnode, onet, dnet, attr, 0)
    return head + b'\0'.join(_bytes(s) for s in (date, to, sender, subject, text)) + b'\0'


def packet(orig, dest, messages=b'', when=(2026, 11, 17, 10, 0, 0)):
    """A whole packet: the header, the packed messages (bytes) and the two
    closing NULs."""
    return packet_header(orig, dest, when) + _bytes(messages) + b'\0\0'


def _field(text, size):
    return _bytes(text)[:size - 1].ljust(size, b'\0')


def stored_message(orig, dest, sender, to, subject, text, attr=0x0001, date=DATE):
    """A *.MSG: the 190-byte header, then `text` and a NUL. The header's zone
    and point words are those of the addresses (0 where a test wants them
    unfilled)."""
    oz, onet, onode, opoint = _address(orig)
    dz, dnet, dnode, dpoint = _address(dest)
    head = _field(sender, 36) + _field(to, 36) + _field(subject, 72) + _field(date, 20)
    head += struct.pack('<13H', 0, dnode, onode, 0, onet, dnet, dz, oz, dpoint, opoint, 0, attr, 0)
    return head + _bytes(text) + b'\0'


def write(path, data):
    """Writes the bytes (or str, as Latin-1) to the file, making its folder."""
    if os.path.dirname(path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(_bytes(data))
