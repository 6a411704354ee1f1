#!/usr/bin/env python3
"""tree.py make: the outbound tree of the case, each file with its age
(seconds before the test clock, 2026-12-17 10:00:00 UTC); a process that
stands in for a mailer in session (its id in 00f00008.bsy, as binkd writes
it), ended by tree.py check.
tree.py check: what is left is what the rules and ages allow."""
import calendar
import os
import signal
import subprocess
import sys

CLOCK = calendar.timegm((2026, 12, 17, 10, 0, 0))
DAY = 86400

# path, content, age, stays
TREE = [
    ('out/00f00005.out', '', DAY, False),             # empty, old: NULL
    ('out/00f00006.out', '', 60, True),               # empty, young
    ('out/00f00005.flo', '^/files/a.zip\r\n', DAY, True),
    ('out/00f00005.$$1', 'part', DAY, False),         # temporary: $$?
    ('out/00f00005.$$x', 'part', DAY, True),          # no temporary
    ('out/00f00007.bsy', '', DAY, False),             # stale flag: BSY
    ('out/00f00008.bsy', None, DAY, True),            # a running process's id
    ('out/00f00005.z', 'x a.zip\r\nx B.ZIP\r\nx ../x\r\n', DAY, False),
    ('out/00f00005.pnt/00000001.hut', '', DAY, False),  # then the point directory: DIR
    ('out.003/00030004.hut', '', DAY, False),         # then the zone directory: DIR
    ('out.abc/0001000a.cut', '', DAY, False),         # zone 0xabc
    ('out.abc/0001000b.cut', 'mail', DAY, True),
    ('out.zln/0000aaaa.oip', '', DAY, True),          # the work directory
    ('out.bak/00f00005.out', '', DAY, True),          # no outbound directory
    ('files1/a.zip', 'zip', DAY, False),
    ('files1/c.zip', 'zip', DAY, True),
    ('files2/b.zip', 'zip', DAY, False),
    ('x', 'outside', DAY, True),
]
GONE_DIRS = ['out/00f00005.pnt', 'out.003']


def make():
    sleeper = subprocess.Popen(['sleep', '60'], start_new_session=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for path, content, age, _ in TREE:
        os.makedirs(os.path.dirname(path) or '.', exist_ok=True)
        with open(path, 'w') as f:
            f.write(content if content is not None else '%d\n' % sleeper.pid)
        os.utime(path, (CLOCK - age, CLOCK - age))


def check():
    pid = int(open('out/00f00008.bsy').read())
    os.kill(pid, signal.SIGTERM)
    problems = []
    for path, _, _, stays in TREE:
        if os.path.exists(path) != stays:
            problems.append('%s %s' % (path, 'is gone' if stays else 'is still there'))
    for d in GONE_DIRS:
        if os.path.exists(d):
            problems.append(d + ' is still there')
    for d in ['out', 'out.abc', 'out.zln', 'out.bak', 'files1', 'files2']:
        if not os.path.isdir(d):
            problems.append(d + ' is gone')
    if problems:
        raise SystemExit('\n'.join(problems))
    print('ok')


if __name__ == '__main__':
    make() if sys.argv[1] == 'make' else check()
