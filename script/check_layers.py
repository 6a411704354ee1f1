#!/usr/bin/env python3
"""Fails when a source file includes a header of a folder it may not use.

Usage: check_layers.py [ROOT]   (default: the project folder)
The allowed pairs are in script/layers.txt under ROOT. Also fails when a
folder holding code is missing from it, when a folder may use one that may
use it back, and when a folder's CMake DEPS (with theirs) reach a folder it
may not use or miss one its code includes.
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


def has_code(top):
    for _, _, files in os.walk(top):
        if any(name.endswith(('.h', '.cc')) for name in files):
            return True
    return False


# zelnor_module(<folder> [options] DEPS zelnor_a zelnor_b ... [TEST_DEPS ...])
MODULE = re.compile(r'zelnor_module\(\s*(\w+)([^)]*)\)')


def read_module_deps(root, allowed):
    deps = {}
    for folder in allowed:
        path = os.path.join(root, folder, 'CMakeLists.txt')
        if not os.path.isfile(path):
            continue
        with open(path, encoding='utf-8') as f:
            for name, args in MODULE.findall(f.read()):
                words = args.split()
                listed = words[words.index('DEPS') + 1:] if 'DEPS' in words else []
                for stop, word in enumerate(listed):
                    if not word.startswith('zelnor_'):
                        listed = listed[:stop]
                        break
                deps[name] = {word[len('zelnor_'):] for word in listed}
    return deps


def reach(start, edges):
    seen, todo = set(), list(edges.get(start, ()))
    while todo:
        folder = todo.pop()
        if folder not in seen:
            seen.add(folder)
            todo.extend(edges.get(folder, ()))
    return seen


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))
    allowed = read_layers(os.path.join(root, 'script', 'layers.txt'))
    bad = []
    for entry in sorted(os.listdir(root)):
        top = os.path.join(root, entry)
        if entry.startswith(('.', 'build')) or entry in allowed or not os.path.isdir(top):
            continue
        if has_code(top):
            bad.append(f'{entry}/: holds code but is not in script/layers.txt')
    for folder in sorted(allowed):
        if folder in reach(folder, allowed):
            bad.append(f'{folder}/: may use a folder that may use it (a circle in script/layers.txt)')
    used = {folder: set() for folder in allowed}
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
                for other in INCLUDE.findall(text):
                    if other == folder or other not in allowed:
                        continue
                    if not is_test:
                        used[folder].add(other)
                    if is_test or other in allowed[folder]:
                        continue
                    bad.append(f'{os.path.relpath(path, root)}: includes {other}/, '
                               f'but {folder}/ may use only: {" ".join(sorted(allowed[folder])) or "nothing"}')
    deps = read_module_deps(root, allowed)
    for folder in sorted(deps):
        linked = reach(folder, deps)
        over = linked - allowed.get(folder, set())
        if over:
            bad.append(f'{folder}/CMakeLists.txt: DEPS reach {" ".join(sorted(over))}, '
                       f'which {folder}/ may not use')
        missing = used.get(folder, set()) - linked
        if missing:
            bad.append(f'{folder}/CMakeLists.txt: DEPS miss {" ".join(sorted(missing))}, '
                       f'which {folder}/ includes')
    if bad:
        print('Includes across the layers (see script/layers.txt):')
        print('\n'.join(bad))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
