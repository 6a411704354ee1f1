#!/usr/bin/env python3
"""`cmake --install` into a fresh prefix puts what a sysop needs there.

The program runs from bin/, the manual page lies in share/man/man1/ and
names share/doc/zelnor/, and that folder holds every file of docs/ and
examples/ of the source tree, scripts still executable.
"""
import argparse
import os
import shutil
import subprocess
import sys


def tree(root):
    """The files under root, as relative paths, without the .keep markers
    git needs for empty folders."""
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            if name != '.keep':
                found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--cmake', required=True)
    parser.add_argument('--build', required=True)
    parser.add_argument('--source', required=True)
    parser.add_argument('--scratch', required=True)
    options = parser.parse_args()
    prefix = os.path.join(os.path.abspath(options.scratch), 'prefix')
    shutil.rmtree(options.scratch, ignore_errors=True)
    os.makedirs(options.scratch)
    done = subprocess.run([options.cmake, '--install', options.build, '--prefix', prefix],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    problems = []
    if done.returncode != 0:
        problems.append('cmake --install failed: ' + done.stdout.decode('latin-1')[-2000:])
    binary = os.path.join(prefix, 'bin', 'zelnor')
    if not (os.path.isfile(binary) and os.access(binary, os.X_OK)):
        problems.append('no program in bin/')
    man = os.path.join(prefix, 'share', 'man', 'man1', 'zelnor.1')
    if not os.path.isfile(man):
        problems.append('no manual page in share/man/man1/')
    elif 'share/doc/zelnor/' not in open(man, encoding='latin-1').read():
        problems.append('the manual page does not name share/doc/zelnor/')
    doc = os.path.join(prefix, 'share', 'doc', 'zelnor')
    for folder, left_out in (('docs', {'zelnor.1'}), ('examples', set())):
        want = tree(os.path.join(options.source, folder)) - left_out
        got = tree(os.path.join(doc, folder))
        for name in sorted(want - got):
            problems.append('missing: share/doc/zelnor/%s/%s' % (folder, name))
        for name in sorted(got - want):
            problems.append('not from the source tree: share/doc/zelnor/%s/%s' % (folder, name))
        for name in sorted(want & got):
            source = os.path.join(options.source, folder, name)
            if os.access(source, os.X_OK) and not os.access(os.path.join(doc, folder, name), os.X_OK):
                problems.append('no longer executable: share/doc/zelnor/%s/%s' % (folder, name))
    for problem in problems:
        print(problem)
    print('%d passed, %d failed' % (0 if problems else 1, 1 if problems else 0))
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
