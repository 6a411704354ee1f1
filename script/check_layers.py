#!/usr/bin/env python3
"""Fails when a source file includes a header of a folder it may not use.

Usage: check_layers.py [ROOT]   (default: the project folder)
The allowed pairs are in script/layers.txt under ROOT.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"', re.M)


def read_layers(path):
    allowed = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            folder, _, rest = line.partition(':')
            allowed[folder.strip()] = set(rest.split())
    return allowed


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))
    allowed = read_layers(os.path.join(root, 'script', 'layers.txt'))
    bad = []
    for folder in sorted(allowed):
        top = os.path.join(root, folder)
        for dirpath, _, files in os.walk(top):
            for name in sorted(files):
                if not name.endswith(('.h', '.cc')):
                    continue
                path = os.path.join(dirpath, name)
                is_test = 'test' in name or folder == 'tests'
                with open(path, encoding='utf-8', errors='replace') as f:
                    text = f.read()
                for used in INCLUDE.findall(text):
                    if used == folder or used not in allowed:
                        continue
                    if is_test or used in allowed[folder]:
                        continue
                    bad.append(f'{os.path.relpath(path, root)}: includes {used}/, '
                               f'but {folder}/ may use only: {" ".join(sorted(allowed[folder])) or "nothing"}')
    if bad:
        print('Includes across the layers (see script/layers.txt):')
        print('\n'.join(bad))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
