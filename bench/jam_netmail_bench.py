#!/usr/bin/env python3
"""Netmails into a JAM netmail base: crashmail against Zelnor, in one run.

crashmail tosses a packet of N netmails into a new JAM base (TOSS). Zelnor
then scans that base with an empty body: every message is read, written
anew with this system's Via line and the old one deleted, so it stores N
netmails into the base (and reads and deletes N). Both are timed and their
peak memory is taken from the kernel's accounting of the child.

Run it on a release build, and with a crashmail rebuilt with
-funsigned-char -fwrapv: script/peers builds one into build/peers/crashmail;
pass it with --crashmail or ZELNOR_CRASHMAIL.

    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELNOR_TESTS=OFF
    cmake --build build/release -j4
    python3 bench/jam_netmail_bench.py --zelnor build/release/app/zelnor

With --sizes 5000,50000 the peak memory of both sizes is shown side by side:
it should not grow with N.
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time


def packet(count):
    head = struct.pack('<12HBB8s4H2s5H4s', 5, 100, 2026, 11, 17, 10, 0, 0, 0, 2, 240, 240, 0xFE, 1, b'', 2, 2,
                       0, 0x0100, b'\0\0', 1, 2, 2, 0, 0, b'\0' * 4)
    assert len(head) == 58
    out = [head]
    for i in range(count):
        text = ('\x01INTL 2:240/100 2:240/5\r\x01MSGID: 2:240/5 %08x\r\x01PID: bench\r'
                'Netmail number %d of the benchmark.\rA second line of text to make it a little longer.\r'
                '\x01Via 2:240/5 @20261217.100000 bench\r' % (i + 1, i + 1))
        out.append(struct.pack('<7H', 2, 5, 100, 240, 240, 0, 0))
        out.append(b'17 Dec 26  10:00:00\0')
        out.append(b'Sysop\0' + ('Sender %d' % i).encode() + b'\0Subject\0' + text.encode('latin-1') + b'\0')
    out.append(b'\0\0')
    return b''.join(out)


def run(argv, cwd, env):
    # The peak is measured by time(1): a child forked from this interpreter
    # would carry the interpreter's own peak.
    report = os.path.join(cwd, 'time.out')
    start = time.monotonic()
    code = subprocess.call(['/usr/bin/time', '-f', '%M', '-o', report] + argv, cwd=cwd, env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.monotonic() - start
    with open(report) as f:
        peak = int(f.read().split()[-1])
    return elapsed, peak, code


def one_size(count, zelnor, crashmail, keep):
    work = tempfile.mkdtemp(prefix='zelnor-bench-')
    try:
        for d in ('in', 'out', 'tmp', 'pkt', 'jam'):
            os.makedirs(os.path.join(work, d))
        with open(os.path.join(work, 'cm.prefs'), 'w') as f:
            f.write('SYSOP "Sysop"\nLOGFILE "%(w)s/cm.log"\nLOGLEVEL 1\nINBOUND "%(w)s/in"\nOUTBOUND "%(w)s/out"\n'
                    'TEMPDIR "%(w)s/tmp"\nCREATEPKTDIR "%(w)s/tmp"\nPACKETDIR "%(w)s/pkt"\n'
                    'STATSFILE "%(w)s/cm.stats"\nDUPEFILE "%(w)s/cm.dupes" 0\nDEFAULTZONE 2\nAKA 2:240/100\n'
                    'DOMAIN "FidoNet"\nNODE 2:240/5 "" ""\nNETMAIL "NETMAIL" 2:240/100 JAM "%(w)s/jam/netmail"\n'
                    'AREA "BAD" 2:240/100 JAM "%(w)s/jam/bad"\n' % {'w': work})
        with open(os.path.join(work, 'in', '0000beef.pkt'), 'wb') as f:
            f.write(packet(count))
        with open(os.path.join(work, 'Zelnor.cfg'), 'w') as f:
            f.write('LOGFILE zelnor.log\nMAINADDRESS 2:240/100\nMKAREA J JAM/NETMAIL NETMAIL\n'
                    'SCAN NETMAIL\n#END# SCAN\n')
        env = dict(os.environ, TZ='UTC', LANG='C', Zelnor=work)
        cm = run([crashmail, 'SETTINGS', 'cm.prefs', 'TOSS'], work, env)
        zl = run([zelnor], work, env)
        size = os.path.getsize(os.path.join(work, 'jam', 'netmail.jdx')) // 8
        return cm, zl, size
    finally:
        if keep:
            print('work folder kept:', work)
        else:
            shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--zelnor', required=True)
    ap.add_argument('--crashmail', default=os.environ.get('ZELNOR_CRASHMAIL') or '/usr/bin/crashmail')
    ap.add_argument('--sizes', default='50000')
    ap.add_argument('--keep', action='store_true')
    args = ap.parse_args()
    zelnor = os.path.abspath(args.zelnor)
    print('%8s  %-9s %10s %12s %10s %5s' % ('N', 'program', 'seconds', 'msgs/second', 'peak KiB', 'exit'))
    for n in [int(x) for x in args.sizes.split(',')]:
        cm, zl, size = one_size(n, zelnor, args.crashmail, args.keep)
        for name, (secs, rss, code) in (('crashmail', cm), ('zelnor', zl)):
            print('%8d  %-9s %10.2f %12.0f %10d %5d' % (n, name, secs, n / secs if secs > 0 else 0, rss, code))
        if size != 2 * n:
            print('  index records: %d, expected %d (tossed and rewritten)' % (size, 2 * n))
    return 0


if __name__ == '__main__':
    sys.exit(main())
