#!/usr/bin/env python3
"""Makes and checks the packets, bundles and flow files of a BINKAREA case
(run in the scratch folder; the cases name it as `../../support/binkarea_fixtures.py`).

  binkarea_fixtures.py packet PATH NODE TEXT     a type 2+ packet for 2:240/NODE with
                                        one message whose text is TEXT
  binkarea_fixtures.py empty PATH                an empty file
  binkarea_fixtures.py remove PATH               deletes a file
  binkarea_fixtures.py zip PATH NAME:NODE:TEXT.. the zip bundle holds exactly these
                                        packets, byte for byte
  binkarea_fixtures.py flow PATH [LINE ...]      the flow file holds exactly these
                                        lines, each ended by CR LF
  binkarea_fixtures.py files DIR [NAME ...]      the folder holds exactly these files
  binkarea_fixtures.py need PROGRAM PACKAGE      skips the case (exit 77) when the
                                        program is missing
In paths, names and lines, @NODE@ stands for the bundle name PACKPKT gives
2:0/0 -> 2:240/NODE (eight hex digits, no extension) and {pack} for the
pack directory's full path.
"""
import os
import shutil
import struct
import sys
import zipfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'support'))
import fido_files  # noqa: E402


def bundle_base(node):
    records = struct.pack('<HHHH', 2, 0, 0, 0) + struct.pack('<HHHH', 2, 240, node, 0)
    return '%08x' % (zlib.crc32(records) & 0xFFFFFFFF)


def expand(text):
    text = text.replace('{pack}', os.path.join(os.getcwd(), 'pack'))
    parts = text.split('@')
    for i in range(1, len(parts) - 1, 2):
        parts[i] = bundle_base(int(parts[i]))
    return ''.join(parts)


def packet_bytes(node, text):
    us, them = (2, 240, 100), (2, 240, node)
    m = fido_files.packed_message(us, them, 'Sysop', 'ZelnorTest', 'Hello',
                                  '\x01INTL 2:240/%d 2:240/100\r%s\r' % (node, text))
    return fido_files.packet(us, them, m)


def check(ok, text):
    if not ok:
        raise SystemExit(text)


if __name__ == '__main__':
    kind, path, rest = sys.argv[1], expand(sys.argv[2]), [expand(a) for a in sys.argv[3:]]
    if kind == 'need':
        if shutil.which(sys.argv[2]) is None:
            print('skipped: %s is not installed (Debian package %s; script/test installs it)'
                  % (sys.argv[2], sys.argv[3]))
            sys.exit(77)
    elif kind == 'packet':
        os.makedirs(os.path.dirname(path) or '.', exist_ok=True)
        with open(path, 'wb') as f:
            f.write(packet_bytes(int(rest[0]), rest[1]))
    elif kind == 'empty':
        os.makedirs(os.path.dirname(path) or '.', exist_ok=True)
        open(path, 'wb').close()
    elif kind == 'remove':
        os.remove(path)
    elif kind == 'zip':
        with zipfile.ZipFile(path) as z:
            names = sorted(z.namelist())
            want = sorted(rest)
            check(names == sorted(w.split(':')[0] for w in want), '%s holds %s' % (path, names))
            for w in want:
                name, node, text = w.split(':', 2)
                check(z.read(name) == packet_bytes(int(node), text), '%s: %s differs' % (path, name))
    elif kind == 'flow':
        data = open(path, 'rb').read()
        want = ''.join(line + '\r\n' for line in rest).encode('latin-1')
        check(data == want, '%s holds %r, expected %r' % (path, data, want))
    elif kind == 'files':
        names = sorted(os.listdir(path))
        check(names == sorted(rest), '%s holds %s, expected %s' % (path, names, sorted(rest)))
    else:
        raise SystemExit('fixtures.py: unknown kind ' + kind)
    print('ok')
